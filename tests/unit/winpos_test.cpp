// The geometry line "win:left:top:width:height" of the preferences file:
// which line it is, the lower limits, number parsing, and what is written.
#include "app/App.h"
#include "desktop/Files.h"
#include "desktop/Services.h"

#include <QFile>
#include <QTemporaryDir>

#include "file_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace test_support;


struct GeometryCase {
  const char* name;
  QStringList before;  // prefs as read from the file
  Coords read;         // wincoords after "R"
  QStringList after;   // prefs after "R" then "W"
};

// Between two other lines, so a wrong index or an append shows.
QStringList Around(const QString& line) { return {kHeader, line, "tail\tother;"}; }

// gtest prints a failing parameter through PrintTo; printing only the name keeps the long
// QStringList fields out of the message.
void PrintTo(const GeometryCase& c, std::ostream* os) { *os << c.name; }

class GeometryLine : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(GeometryLine, ReadThenWrite) {
  const GeometryCase& c = GetParam();
  class App app;
  app.prefs = c.before;
  // Reading takes the first line whose prefix is "win:" in any letter case; a blank or tab in
  // front means the line does not match.
  app.winpos("R");
  EXPECT_EQ(app.wincoords, c.read);
  // The write must put the values back at the index that was read, and the lines from Around on
  // either side would show an index that is off by one or an appended line.
  app.winpos("W");
  EXPECT_EQ(Txt(app.prefs), Txt(c.after));
}

// As the rows show, left must be above 0, top above 45, and width and height above 200. Each value
// is compared before it is truncated, so "0.5" passes and becomes 0, while exactly 0:45:200:200
// fails. One failing or missing value makes all four the default, and there are no upper limits.
const GeometryCase kGeometryCases[] = {
    {"plain", Around("win:10:50:800:600"), {10, 50, 800, 600}, Around("win:10:50:800:600")},
    {"at_the_limits", Around("win:0:45:200:200"), kDefaultCoords, Around(kDefaultGeometry)},
    {"just_above_the_limits", Around("win:1:46:201:201"), {1, 46, 201, 201}, Around("win:1:46:201:201")},
    {"fractions_truncate", Around("win:10.9:45.5:200.5:300.99"), {10, 45, 200, 300}, Around("win:10:45:200:300")},
    {"fraction_above_limit_compared_before_cut", Around("win:0.5:45.1:200.1:200.9"), {0, 45, 200, 200},
     Around("win:0:45:200:200")},
    {"negative", Around("win:-5:-5:-5:-5"), kDefaultCoords, Around(kDefaultGeometry)},
    {"just_below_the_limits", Around("win:-0.5:44.9:199.9:-200"), kDefaultCoords, Around(kDefaultGeometry)},
    {"non_numbers", Around("win:abc:top:wide:high"), kDefaultCoords, Around(kDefaultGeometry)},
    {"number_at_the_start", Around("win:12px: 50:800 px:600\t"), {12, 50, 800, 600}, Around("win:12:50:800:600")},
    {"empty_parts", Around("win::::"), kDefaultCoords, Around(kDefaultGeometry)},
    {"empty_last_part", Around("win:10:50:800:"), {10, 50, 800, 640}, Around("win:10:50:800:640")},
    {"prefix_only", Around("win:"), kDefaultCoords, Around(kDefaultGeometry)},
    {"one_value", Around("win:10"), kDefaultCoords, Around(kDefaultGeometry)},
    {"two_values", Around("win:10:50"), kDefaultCoords, Around(kDefaultGeometry)},
    {"three_values", Around("win:10:50:800"), kDefaultCoords, Around(kDefaultGeometry)},
    {"extra_parts_ignored", Around("win:10:50:800:600:7:x"), {10, 50, 800, 600}, Around("win:10:50:800:600")},
    {"no_upper_limits", Around("win:5000:3000:7680:4320"), {5000, 3000, 7680, 4320}, Around("win:5000:3000:7680:4320")},
    {"upper_case_prefix", Around("WIN:10:50:800:600"), {10, 50, 800, 600}, Around("win:10:50:800:600")},
    {"mixed_case_prefix", Around("Win:10:50:800:600"), {10, 50, 800, 600}, Around("win:10:50:800:600")},
    // Blanks in front: not the geometry line, kept as it is; the default
    // line is added.
    {"leading_blank",
     Around(" win:10:50:800:600"),
     kDefaultCoords,
     {kHeader, " win:10:50:800:600", "tail\tother;", kDefaultGeometry}},
    {"leading_tab",
     Around("\twin:10:50:800:600"),
     kDefaultCoords,
     {kHeader, "\twin:10:50:800:600", "tail\tother;", kDefaultGeometry}},
    {"first_of_two_lines",
     {kHeader, "win:10:50:800:600", "win:1:60:300:300"},
     {10, 50, 800, 600},
     {kHeader, "win:10:50:800:600", "win:1:60:300:300"}},
    {"second_line_kept_when_first_is_bad",
     {kHeader, "win:", "win:1:60:300:300"},
     kDefaultCoords,
     {kHeader, kDefaultGeometry, "win:1:60:300:300"}},
    {"no_line", {kHeader, ""}, kDefaultCoords, {kHeader, "", kDefaultGeometry}},
    {"empty_prefs", {}, kDefaultCoords, {kDefaultGeometry}},
};

// Each row's name becomes the test suffix, as in Winpos/GeometryLine.ReadThenWrite/negative, so
// names must be valid identifiers.
INSTANTIATE_TEST_SUITE_P(Winpos, GeometryLine, ::testing::ValuesIn(kGeometryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Without a geometry line, one is appended in either mode: from the
// coordinates held when there are four, else the default.
TEST(WinposWithoutLine, AppendsFromHeldCoordinatesOrDefault) {
  // held is what wincoords holds before the call, and coordsAfter is what it holds after.
  struct Case {
    const char* what;
    QString mode;
    Coords held;
    QString appended;
    Coords coordsAfter;
  };
  const std::vector<Case> cases = {
      {"read, none held", "R", {}, kDefaultGeometry, kDefaultCoords},
      {"write, none held", "W", {}, kDefaultGeometry, kDefaultCoords},
      {"read, four held", "R", {5, 60, 700, 500}, "win:5:60:700:500", {5, 60, 700, 500}},
      {"write, four held, negative kept", "W", {-8, 50, 1024, 700}, "win:-8:50:1024:700", {-8, 50, 1024, 700}},
      {"write, five held", "W", {1, 60, 300, 300, 9}, "win:1:60:300:300", {1, 60, 300, 300, 9}},
      {"write, two held", "W", {1, 2}, kDefaultGeometry, kDefaultCoords},
      {"read, one held", "R", {7}, kDefaultGeometry, kDefaultCoords},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    class App app;
    // This line starts with a blank, so it never counts as the geometry line and must stay
    // unchanged through every call.
    app.prefs = {kHeader, " win:1:2:3:4"};
    app.wincoords = c.held;
    // With five values held, only the first four are written and wincoords keeps all five. With
    // two held, the default goes into both the new line and wincoords.
    app.winpos(c.mode);
    EXPECT_EQ(Txt(app.prefs), Txt(QStringList{kHeader, " win:1:2:3:4", c.appended}));
    EXPECT_EQ(app.wincoords, c.coordsAfter);
    // The next write finds the appended line and stores the same values.
    app.winpos("W");
    // Still three lines: the second call replaces the line appended by the first instead of adding
    // another.
    EXPECT_EQ(Txt(app.prefs), Txt(QStringList{kHeader, " win:1:2:3:4", c.appended}));
  }
}

// The held values are written as they are, with no limits: -8 is stored. The first matching line
// is replaced whole, losing its upper-case prefix and its extra part, and the later "win:" line is
// left alone.
TEST(WinposWrite, ReplacesTheLineFromHeldCoordinates) {
  class App app;
  app.prefs = {kHeader, "WIN:10:50:800:600:extra", "win:1:60:300:300"};
  app.wincoords = {-8, 50, 1024, 700};
  app.winpos("W");
  EXPECT_EQ(Txt(app.prefs), Txt(QStringList{kHeader, "win:-8:50:1024:700", "win:1:60:300:300"}));
}

// Through the file: what the window left in wincoords is stored as is, and
// the next start applies the lower limits.
class WinposFile : public PrefsFolderTest {
 protected:
  // Runs the base teardown first, then fails the test if anything was collected in messages_.
  void TearDown() override {
    PrefsFolderTest::TearDown();
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join('|').toStdString();
  }
  QByteArray FileBytes() const {
    // If the file cannot be opened, the result is empty bytes, so a missing file shows up as a
    // mismatch.
    QFile f(dir_.filePath("qlon_quillon.ini"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

};

TEST_F(WinposFile, NegativeLeftStoredThenLimitedAtNextRead) {
  {
    class App app;
    app.theApp = app.theURL = "Quillon";
    app.Preferences("R");
    // There is no file yet, so reading gives the default coordinates.
    EXPECT_EQ(app.wincoords, kDefaultCoords);
    app.wincoords = {-8, 50, 1024, 700};
    app.Preferences("W");
  }
  // The file holds a header line built from the name and the geometry line with -8 unchanged, each
  // ending in a newline.
  EXPECT_EQ(FileBytes(), QByteArray("# Quillon prefs\nwin:-8:50:1024:700\n"));

  class App next;
  next.theApp = next.theURL = "Quillon";
  next.Preferences("R");
  // At the next start, the stored left of -8 comes back as 0 and the other three values are kept;
  // the following write stores exactly that.
  EXPECT_EQ(next.wincoords, (Coords{0, 50, 1024, 700}));
  next.Preferences("W");
  EXPECT_EQ(FileBytes(), QByteArray("# Quillon prefs\nwin:0:50:1024:700\n"));
}

}  // namespace
