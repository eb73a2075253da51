// The help page's file address and the values the preferences file can keep.
#include "app/App.h"

#include <gtest/gtest.h>

namespace {

TEST(HelpAddress, FollowsThePathShape) {
  const struct {
    const char* path;
    const char* address;
  } cases[] = {
      {"C:\\Apps\\quillon.html", "file:///C:/Apps/quillon.html"},
      {"C:\\My Apps\\quillon.html", "file:///C:/My Apps/quillon.html"},          // blanks are not escaped
      {"\\\\server\\share\\quillon.html", "file://\\\\server\\share\\quillon.html"},  // network path unchanged
      {"/home/user/quillon.html", "file:///home/user/quillon.html"},
      {"Disk:Apps:quillon.html", "file://Disk/Apps/quillon.html"},
  };
  for (const auto& c : cases) EXPECT_EQ(HelpAddress(c.path).toStdString(), c.address) << c.path;
}

TEST(Preferences, ValuesThatWouldReadBackAsAnotherKindOfLineAreNotStorable) {
  const struct {
    const char* value;
    bool storable;
  } cases[] = {
      {"https://mail.example.org/", true}, {"", true},         {"pass word", true}, {"a#b", true},
      {"window.example.org", true},        {"#secret", false}, {"  #x", false},     {"win:1:2:3:4", false},
      {"WIN:", false},                     {" Win:x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(App::Storable(c.value), c.storable) << c.value;
}

}  // namespace
