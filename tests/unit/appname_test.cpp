#include "app/AppName.h"

#include <gtest/gtest.h>

namespace {

struct NameCase {
  const char* path;
  const char* name;
};

TEST(ApplicationName, FromExecutablePath) {
  const NameCase cases[] = {
      // Windows paths: the part between the last backslash and ".exe".
      {R"(C:\Program Files\Quillon\Quillon.exe)", "Quillon"},
      {R"(C:\Users\Public\Desktop\Web Mail.exe)", "Web Mail"},
      {R"(D:\old.exec\Quillon.exe)", "old"},  // the first ".exe" decides
      {R"(C:\Apps\QUILLON.EXE)", "QUILLON"},
      {R"(C:\Apps\.exe)", ""},
      // Colon-separated paths with the other two markers.
      {"Disk:Apps:Quillon.app:Contents:Quillon", "Quillon"},
      {"Disk:Builds:Quillon.debug:Quillon", "Quillon"},
      // No marker, no slash: the whole path.
      {R"(C:\Tools\Quillon)", R"(C:\Tools\Quillon)"},
      {"Quillon", "Quillon"},
      // Paths with "/": the file name after the last slash, taken whole;
      // what looks like a marker elsewhere in the path is part of a name.
      {"/usr/bin/Quillon", "Quillon"},
      {"/home/ann/apps/mail.example.org", "mail.example.org"},
      {"/tmp/x/127.0.0.1:8080", "127.0.0.1:8080"},
      {"/opt/quillon.app/bin/Quillon", "Quillon"},
      {"/home/ann/my.exercises/Quillon", "Quillon"},
      {"/home/ann/bin/example.app:8443", "example.app:8443"},
      {"/srv/x.debug:1/Mail", "Mail"},
      {"/opt/tools/Quillon.exe", "Quillon.exe"},
      {"/opt/tools/site.exe.example.org", "site.exe.example.org"},
      {"/opt/app/", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ApplicationNameFromPath(QString::fromUtf8(c.path)).toStdString(), c.name) << "path " << c.path;
  }
}

}  // namespace
