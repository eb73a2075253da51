// The help page's file address and the values the preferences file can keep.
#include "app/App.h"

#include <QUrl>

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
      {"Disk:Apps:quillon.html", "file://Disk/Apps/quillon.html"},
      // An absolute path of this system: ":" and "#" are ordinary characters
      // of its names, and the address escapes what an address must.
      {"/home/user/quillon.html", "file:///home/user/quillon.html"},
      {"/x/apps:8080/quillon.html", "file:///x/apps:8080/quillon.html"},
      {"/x/C#/quillon.html", "file:///x/C%23/quillon.html"},
      {"/opt/My Apps/quillon.html", "file:///opt/My%20Apps/quillon.html"},
      {"/x/a?b%20c/quillon.html", "file:///x/a%3Fb%2520c/quillon.html"},
      {"/home/J\xc3\xbcrgen/\xe2\x82\xac/quillon.html", "file:///home/J%C3%BCrgen/%E2%82%AC/quillon.html"},
  };
  for (const auto& c : cases) {
    const QString path = QString::fromUtf8(c.path);
    const QString address = HelpAddress(path);
    EXPECT_EQ(address.toStdString(), c.address) << c.path;
    // Read back as the browser service reads it, the address names the file.
    if (path.startsWith(QLatin1Char('/'))) EXPECT_EQ(QUrl(address, QUrl::TolerantMode).toLocalFile().toStdString(), c.path);
  }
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
