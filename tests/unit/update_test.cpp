// What the maker's version file announces, and whether it is newer than
// this program's own version.
#include "app/UpdateCheck.h"

#include <gtest/gtest.h>

namespace {

TEST(UpdateCheck, TheVersionAfterTheFirstMarkerCountsWhenItIsGreater) {
  const struct {
    const char* reply;
    const char* newer;  // "" when nothing is to be asked
  } cases[] = {
      {"document.write('v3.6');", "3.6"},
      {"document.write('v3.5');", ""},            // equal is not newer
      {"document.write('v3.4');", ""},
      {"document.write('v3.10');", ""},           // read as 3.1
      {"document.write('v10.0');", "10."},         // three characters: ten and the point
      {"", ""},
      {"<html>404 Not Found</html>", ""},
      {"document.write('v", ""},                  // the marker at the very end
      {"document.write('v3", ""},                 // fewer than three characters left
      {"document.write('v4", "4"},
      {"document.write('vx.y');", ""},            // not a number
      {"write('v3.4'); write('v3.9');", ""},      // only the first marker counts
      {"write('v3.9'); write('v3.4');", "3.9"},
      {"var v = 1;\nwrite('v3.6')\n", "3.6"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NewerVersionIn(QString::fromUtf8(c.reply), QStringLiteral("3.5")).toStdString(), c.newer) << c.reply;
}

TEST(UpdateCheck, BothAddressesAreOnTheConfiguredHttpsOrigin) {
  const QString origin = UpdateOrigin();
  EXPECT_TRUE(origin.startsWith(QStringLiteral("https://"))) << origin.toStdString();
  EXPECT_EQ(VersionFileAddress(), origin + "/downloads/quillon/files/qlon-version.js");
  EXPECT_EQ(DownloadPageAddress(), origin + "/downloads/quillon/");
}

}  // namespace
