// The preferences file "qlon_<name>.ini": creation, reading the address and
// the password, rewriting it in place, and what happens when it cannot be
// written.
#include "app/App.h"
#include "desktop/Files.h"
#include "desktop/Services.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "file_support.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace test_support;


// Byte strings print readably on failure, tabs and line ends included.
std::string Show(const QByteArray& bytes) {
  // Each byte gets one visible form: a line end becomes the two characters \n plus a real newline,
  // so a file still prints as lines; CR and tab become escapes; control bytes and every byte from
  // 0x7f up become \xNN, so byte 0xff prints as \xff; printable ASCII passes through unchanged.
  std::string out;
  for (const char ch : bytes) {
    const auto u = static_cast<unsigned char>(ch);
    if (ch == '\n') out += "\\n\n";
    else if (ch == '\r') out += "\\r";
    else if (ch == '\t') out += "\\t";
    else if (u < 0x20 || u >= 0x7f) {
      char buf[8];
      // An unsigned char with %02x always gives exactly two hex digits, so the four characters and
      // the terminator fit in buf.
      std::snprintf(buf, sizeof buf, "\\x%02x", u);
      out += buf;
    } else out += ch;
  }
  return out;
}

// Builds on PrefsFolderTest. The tests expect the file in its dir_ by default, and expect its
// messages_ to stay empty unless a write fails.
class PrefsFile : public PrefsFolderTest {
 protected:
  // The default name is the lower-cased form of Started's default app name, so the two defaults
  // point at the same file.
  QString Path(const QString& name = "qlon_quillon.ini") const { return dir_.filePath(name); }

  // An application object as the program starts it: the name doubles as
  // the address until the file says otherwise.
  static std::unique_ptr<class App> Started(const QString& name = "Quillon") {
    auto app = std::make_unique<class App>();
    // theURL starts equal to theApp; the tests treat that equality as no saved address, and a read
    // that finds a matching address line replaces it.
    app->theApp = name;
    app->theURL = name;
    // Reading first fills prefs with the file's lines, which a later "W" rewrites in place; the
    // tests rely on this order.
    app->Preferences("R");
    return app;
  }
};

// ---- creating the file ------------------------------------------------------

TEST_F(PrefsFile, AnyCallCreatesAPrivateFileNamedInLowerCase) {
  // An empty mode and an unknown letter are checked beside R and W, since every call is expected
  // to create the file.
  for (const char* mode : {"R", "W", "", "x"}) {
    SCOPED_TRACE(mode);
    // Removing the file each round makes every mode start without it, so each mode must create the
    // file itself.
    QFile::remove(Path("qlon_mysite.ini"));
    class App app;
    app.theApp = app.theURL = "MySite";
    app.Preferences(mode);

    // Hidden files are listed too, so a stray or temporary file left beside the preferences would
    // fail the check.
    EXPECT_EQ(Txt(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden)), Txt(QStringList{"qlon_mysite.ini"}));
    // 0600 means read and write for the owner only, because the file can hold a password.
    EXPECT_EQ(Mode(Path("qlon_mysite.ini")), 0600u);
    EXPECT_EQ(Txt(app.theURL), "MySite");
    EXPECT_EQ(Txt(app.thePASS), "");
    // A write without a read before it rewrites the new file from nothing
    // read; the program always reads first.
    if (QByteArray(mode) == "W") continue;
    EXPECT_EQ(Show(ReadBytes(Path("qlon_mysite.ini"))), Show("# Quillon prefs\n"));

    // The usual run: read at start, write at the end; still private.
    app.Preferences("R");
    // The write adds the default geometry line, the same values that a read of a new file puts
    // into wincoords.
    app.Preferences("W");
    EXPECT_EQ(Show(ReadBytes(Path("qlon_mysite.ini"))), Show("# Quillon prefs\nwin:0:45:960:640\n"));
    EXPECT_EQ(Mode(Path("qlon_mysite.ini")), 0600u);
  }
  EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(PrefsFile, ReadOfNewFileHoldsHeaderAndDefaultGeometry) {
  auto app = Started();
  // The empty entry is what follows the file's final line end; the geometry line is not in the
  // file, so it is appended after that entry.
  EXPECT_EQ(Txt(app->prefs), Txt(QStringList{"# Quillon prefs", "", "win:0:45:960:640"}));
  EXPECT_EQ(app->wincoords, (Coords{0, 45, 960, 640}));
  EXPECT_EQ(Txt(app->theURL), "Quillon");
}

TEST_F(PrefsFile, CreatedInAConfigFolderThatDoesNotExistYet) {
  const QString folder = dir_.filePath("home/.config");
  // The folder is two levels deep and does not exist yet; the read alone is expected to create it
  // along with the file.
  desktop::SpecialFolder::SetPreferencesFolder(folder);
  auto app = Started();
  EXPECT_EQ(ReadBytes(folder + "/qlon_quillon.ini"), QByteArray("# Quillon prefs\n"));
}

// The file holds a password: a rewrite leaves it to its owner alone, also
// when it was open to others before.
TEST_F(PrefsFile, RewriteMakesTheFilePrivate) {
  // Each mode gives the group or others some access; the rewrite must bring it back to 0600.
  for (const unsigned mode : {0644u, 0640u, 0666u}) {
    SCOPED_TRACE(mode);
    WriteBytes(Path(), "# Quillon prefs\n");
    // chmod sets the mode exactly, free of the umask that applied when WriteBytes created the
    // file.
    ASSERT_EQ(::chmod(QFile::encodeName(Path()).constData(), mode), 0);
    auto app = Started();
    app->theURL = "http://x.org/";
    app->Preferences("W");
    EXPECT_EQ(Mode(Path()), 0600u);
    // An address that differs from the app name is stored as the address, a tab, then the name and
    // a semicolon.
    EXPECT_TRUE(ReadBytes(Path()).contains("http://x.org/\tQuillon;\n"));
  }
}

// ---- reading ----------------------------------------------------------------

struct ReadCase {
  const char* name;
  QByteArray file;
  QString url;   // theURL after reading; the app name when nothing matched
  QString pass;  // thePASS after reading
};

// gtest uses this overload to print a case by its name instead of dumping its raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class PrefsRead : public PrefsFile, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(PrefsRead, AddressAndPassword) {
  const ReadCase& c = GetParam();
  WriteBytes(Path(), c.file);
  auto app = Started();
  EXPECT_EQ(Txt(app->theURL), Txt(c.url));
  EXPECT_EQ(Txt(app->thePASS), Txt(c.pass));
}

// The cases give the rules for reading. An address line is the address, a tab, then the key and
// ';'. A password line is the password, a tab, then the key and ':password'. Keys match in any
// case with blanks around them. A line is trimmed before it is split, so a password keeps the
// blanks inside it and before its tab. A line that starts with '#', or with 'win:' in any case, is
// skipped. The first matching line wins. A missing ';', trailing text, a space in place of the tab
// or a third field breaks the match.
const ReadCase kReadCases[] = {
    {"lf", "# Quillon prefs\nhttp://x.org/\tQuillon;\npw\tQuillon:password\n", "http://x.org/", "pw"},
    {"crlf", "# Quillon prefs\r\nhttp://x.org/\tQuillon;\r\npw\tQuillon:password\r\n", "http://x.org/", "pw"},
    {"cr", "# Quillon prefs\rhttp://x.org/\tQuillon;\rpw\tQuillon:password\r", "http://x.org/", "pw"},
    {"no_final_line_end", "http://x.org/\tQuillon;\npw\tQuillon:password", "http://x.org/", "pw"},
    {"keys_in_any_case_with_blanks", "http://x.org/\t  QUILLON;  \npw\tquillon:PassWord \n", "http://x.org/", "pw"},
    {"address_keeps_letter_case_and_is_trimmed", "   http://X.org/Some/Path?Q=A   \tQuillon;\n",
     "http://X.org/Some/Path?Q=A", ""},
    {"password_keeps_blanks_inside_and_before_tab", "p w  \tQuillon:password\n", "Quillon", "p w  "},
    {"password_line_is_trimmed_before_its_fields", "  pw\tQuillon:password\n", "Quillon", "pw"},
    {"first_lines_win", "http://a/\tQuillon;\none\tQuillon:password\nhttp://b/\tQuillon;\ntwo\tQuillon:password\n",
     "http://a/", "one"},
    {"comments_are_not_data", "# http://c/\tQuillon;\n   # pc\tQuillon:password\nhttp://a/\tQuillon;\n", "http://a/", ""},
    {"geometry_looking_lines_are_not_data", "win:x\tQuillon;\n  WIN:y\tQuillon:password\nhttp://a/\tQuillon;\n",
     "http://a/", ""},
    {"other_keys_do_not_match",
     "http://o/\tOther;\nhttp://p/\tQuillon\nhttp://q/\tQuillon;x\nhttp://r/ Quillon;\nhttp://s/\tx\tQuillon;\n"
     "p\tOther:password\n",
     "Quillon", ""},
    {"nothing_but_header", "# Quillon prefs\n", "Quillon", ""},
    {"empty_file", "", "Quillon", ""},
};

// Each test is named after its case; gtest requires these names to be unique and made only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Prefs, PrefsRead, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrefsFile, KeyFollowsTheApplicationName) {
  // The key is the app name passed to Started, matched without regard to case; a line keyed with
  // the default name is ignored.
  WriteBytes(Path("qlon_mysite.ini"),
             "http://q/\tQuillon;\nhttp://m/Path\tMYSITE;\nsecret\tmysite:password\n");
  auto app = Started("MySite");
  EXPECT_EQ(Txt(app->theURL), "http://m/Path");
  EXPECT_EQ(Txt(app->thePASS), "secret");
}

TEST_F(PrefsFile, LineEndsDoNotChangeTheLines) {
  // Blank lines, blank-only lines and a line with an unknown key must come back unchanged for all
  // three line-end styles; the trailing empty entry appears because the joined file ends with a
  // line end.
  const QStringList expected = {"# Quillon prefs", "", "  ", "data\tOther;", "win:10:50:800:600", ""};
  for (const char* end : {"\n", "\r\n", "\r"}) {
    SCOPED_TRACE(Show(end));
    WriteBytes(Path(), expected.join(end).toUtf8());
    auto app = Started();
    EXPECT_EQ(Txt(app->prefs), Txt(expected));
    EXPECT_EQ(app->wincoords, (Coords{10, 50, 800, 600}));
  }
}

// ---- writing ----------------------------------------------------------------

struct WriteCase {
  const char* name;
  std::optional<QByteArray> file;  // nullopt: no file yet
  std::optional<QString> url;      // set after reading; nullopt leaves what was read
  std::optional<QString> pass;
  QByteArray expected;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class PrefsWrite : public PrefsFile, public ::testing::WithParamInterface<WriteCase> {};

// A file as a run that saved an address and a password leaves it.
const QByteArray kSaved = "# Quillon prefs\nhttp://a/\tQuillon;\nwin:5:60:700:500\npw\tQuillon:password\n";

TEST_P(PrefsWrite, FileAfterReadAndWrite) {
  const WriteCase& c = GetParam();
  // Without c.file, Started's read creates the file.
  if (c.file) WriteBytes(Path(), *c.file);
  auto app = Started();
  if (c.url) app->theURL = *c.url;
  if (c.pass) app->thePASS = *c.pass;
  app->Preferences("W");
  EXPECT_EQ(Show(ReadBytes(Path())), Show(c.expected));
  EXPECT_TRUE(messages_.isEmpty()) << messages_.join('|').toStdString();
}

const WriteCase kWriteCases[] = {
    {"fresh_file_address_then_geometry_then_password", std::nullopt, "http://x.org/", "pw",
     "# Quillon prefs\nhttp://x.org/\tQuillon;\nwin:0:45:960:640\npw\tQuillon:password\n"},
    {"address_equal_to_name_is_not_stored", std::nullopt, "Quillon", "", "# Quillon prefs\nwin:0:45:960:640\n"},
    {"address_equal_to_name_after_trim", std::nullopt, "  Quillon \t", "   ",
     "# Quillon prefs\nwin:0:45:960:640\n"},
    {"name_in_other_case_is_an_address", std::nullopt, "quillon", std::nullopt,
     "# Quillon prefs\nquillon\tQuillon;\nwin:0:45:960:640\n"},
    {"values_trimmed_and_kept_on_one_line", std::nullopt, " http://a/\tb\r\nc\rd ", "\tp\tw\nx ",
     "# Quillon prefs\nhttp://a/ b  c d\tQuillon;\nwin:0:45:960:640\np w x\tQuillon:password\n"},
    {"unchanged_values_rewrite_the_same_file",
     "# Quillon prefs\nhttp://A/b\tQuillon;\nwin:5:60:700:500\npw\tQuillon:password\n", std::nullopt, std::nullopt,
     "# Quillon prefs\nhttp://A/b\tQuillon;\nwin:5:60:700:500\npw\tQuillon:password\n"},
    {"lines_replaced_in_place_others_kept",
     "# Quillon prefs\n# my notes\nhttp://old/\tOther;\n\nhttp://old/\tQUILLON;\nwin:5:60:700:500\n"
     "  indented unknown line  \n# http://c/\tQuillon;\nold\tquillon:Password\n\n",
     "http://new/", "new",
     "# Quillon prefs\n# my notes\nhttp://old/\tOther;\nhttp://new/\tQuillon;\nwin:5:60:700:500\n"
     "  indented unknown line  \n# http://c/\tQuillon;\nnew\tQuillon:password\n"},
    {"first_blank_slot_taken",
     "# Quillon prefs\n \t \nunknown\n\nwin:5:60:700:500\n", "http://n/", "pw",
     "# Quillon prefs\nhttp://n/\tQuillon;\nunknown\npw\tQuillon:password\nwin:5:60:700:500\n"},
    {"crlf_file_rewritten_with_lf",
     "# Quillon prefs\r\nhttp://a/\tQuillon;\r\nwin:5:60:700:500\r\n", std::nullopt, std::nullopt,
     "# Quillon prefs\nhttp://a/\tQuillon;\nwin:5:60:700:500\n"},
    {"invalid_utf8_kept_byte_for_byte",
     "# Quillon prefs\n\xff\xfe odd \x80 line\nGr\xfc\xdf" "e\tOther;\nhttp://a/\xe9\tQuillon;\nwin:5:60:700:500\n",
     std::nullopt, "p\xc3\xa4ss",
     "# Quillon prefs\n\xff\xfe odd \x80 line\nGr\xfc\xdf" "e\tOther;\nhttp://a/\xe9\tQuillon;\nwin:5:60:700:500\n"
     "p\xc3\xa4ss\tQuillon:password\n"},
    {"blank_geometry_lookalike_kept",
     "# Quillon prefs\n  win:1:2:3:4\n", std::nullopt, std::nullopt,
     "# Quillon prefs\n  win:1:2:3:4\nwin:0:45:960:640\n"},
    // A cleared value takes its lines out: the next start reads what was
    // saved, not the value from before.
    {"emptied_password_removes_its_line", kSaved, std::nullopt, "",
     "# Quillon prefs\nhttp://a/\tQuillon;\nwin:5:60:700:500\n"},
    {"blank_password_removes_its_line", kSaved, std::nullopt, " \t ",
     "# Quillon prefs\nhttp://a/\tQuillon;\nwin:5:60:700:500\n"},
    {"address_set_back_to_the_name_removes_its_line", kSaved, " Quillon ", std::nullopt,
     "# Quillon prefs\nwin:5:60:700:500\npw\tQuillon:password\n"},
    {"emptied_address_removes_its_line_and_writes_none", kSaved, "", std::nullopt,
     "# Quillon prefs\nwin:5:60:700:500\npw\tQuillon:password\n"},
    {"emptied_address_on_a_fresh_file_writes_no_line", std::nullopt, "\t ", std::nullopt,
     "# Quillon prefs\nwin:0:45:960:640\n"},
    // Only the first line of a key is read: the later ones go too, or the
    // next start would read one of them.
    {"cleared_values_remove_every_line_of_their_key_and_nothing_else",
     "# Quillon prefs\nhttp://a/\tQuillon;\n# http://c/\tQuillon;\nhttp://o/\tOther;\nwin:5:60:700:500\n"
     "one\tquillon:PASSWORD\nhttp://b/\t QUILLON; \nunknown line\np\tOther:password\ntwo\tQuillon:password\n",
     "Quillon", "",
     "# Quillon prefs\n# http://c/\tQuillon;\nhttp://o/\tOther;\nwin:5:60:700:500\nunknown line\n"
     "p\tOther:password\n"},
    // The removed line leaves a slot that a newly placed line takes.
    {"a_placed_line_takes_the_slot_of_a_removed_one",
     "# Quillon prefs\nhttp://a/\tQuillon;\nwin:5:60:700:500\n", "Quillon", "pw",
     "# Quillon prefs\npw\tQuillon:password\nwin:5:60:700:500\n"},
};

INSTANTIATE_TEST_SUITE_P(Prefs, PrefsWrite, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrefsFile, TwoRunsEachAddOneLine) {
  {
    auto first = Started();
    first->thePASS = "pw";
    first->Preferences("W");
  }
  {
    auto second = Started();
    EXPECT_EQ(Txt(second->thePASS), "pw");
    second->theURL = "http://x.org/";
    second->Preferences("W");
  }
  EXPECT_EQ(Show(ReadBytes(Path())),
            Show("# Quillon prefs\npw\tQuillon:password\nwin:0:45:960:640\nhttp://x.org/\tQuillon;\n"));
}

// Whatever was written is what the next start reads.
TEST_F(PrefsFile, WrittenValuesReadBack) {
  struct Case {
    QString url, pass, urlRead, passRead;
  };
  // Each case holds the values set and what the next start reads. Tabs and line ends are written
  // as spaces, so an embedded key such as "quillon;" stays inside its value instead of forming a
  // line of its own. ';', ':', '#' and non-ASCII text come back unchanged.
  const std::vector<Case> cases = {
      {"https://Example.org/Case/Path?x=Y#Z", "Secret Pass", "https://Example.org/Case/Path?x=Y#Z", "Secret Pass"},
      {"  http://pad/  ", "  pw  ", "http://pad/", "pw"},
      {"http://a/\tquillon;", "a\tquillon:password", "http://a/ quillon;", "a quillon:password"},
      {"http://a/\r\nhttp://b/\tQuillon;", "x\ry", "http://a/  http://b/ Quillon;", "x y"},
      {"http://a/;b:c", "p;w:x#y", "http://a/;b:c", "p;w:x#y"},
      {QString::fromUtf8("http://\xc3\xbc.example/\xe2\x82\xac"), QString::fromUtf8("\xf0\x9f\x94\x91"),
       QString::fromUtf8("http://\xc3\xbc.example/\xe2\x82\xac"), QString::fromUtf8("\xf0\x9f\x94\x91")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url.toStdString());
    // Removing the file makes each case start from a new file, free of the previous case's lines.
    QFile::remove(Path());
    {
      // The scope destroys this app before the next start, as a separate run would.
      auto app = Started();
      app->theURL = c.url;
      app->thePASS = c.pass;
      // A non-default geometry shows that wincoords also survives the round trip.
      app->wincoords = {3, 70, 900, 500};
      app->Preferences("W");
    }
    auto next = Started();
    EXPECT_EQ(Txt(next->theURL), Txt(c.urlRead));
    EXPECT_EQ(Txt(next->thePASS), Txt(c.passRead));
    EXPECT_EQ(next->wincoords, (Coords{3, 70, 900, 500}));
  }
  EXPECT_TRUE(messages_.isEmpty());
}

// A value cleared in one run is gone at the next start, whichever lines
// the file held, and stays gone through further saves.
TEST_F(PrefsFile, ClearedValuesAreGoneAtTheNextStart) {
  const QByteArray files[] = {
      kSaved,
      "http://a/\tQuillon;\nhttp://b/\tQuillon;\none\tQuillon:password\ntwo\tQuillon:password\n",
  };
  // An empty address and one equal to the app name both count as cleared.
  for (const QString& cleared : {QString(), QString("Quillon")}) {
    for (const QByteArray& file : files) {
      SCOPED_TRACE(Show(file) + " address: " + Txt(cleared));
      WriteBytes(Path(), file);
      {
        auto app = Started();
        ASSERT_EQ(Txt(app->thePASS), Txt(file.contains("one") ? "one" : "pw"));
        app->theURL = cleared;
        app->thePASS = "";
        // Repeated saves must neither bring back the old lines nor write a duplicate line.
        for (int save = 0; save < 3; ++save) app->Preferences("W");
        EXPECT_EQ(Txt(app->theURL), Txt(cleared)) << "the run keeps what the dialog set";
      }
      auto next = Started();
      EXPECT_EQ(Txt(next->theURL), "Quillon");
      EXPECT_EQ(Txt(next->thePASS), "");
      next->Preferences("W");
      // No line may carry the address key at all, so none can be read back on a later start.
      EXPECT_FALSE(ReadBytes(Path()).contains("Quillon;")) << Show(ReadBytes(Path()));
    }
  }
  EXPECT_TRUE(messages_.isEmpty());
}

// ---- failures ----------------------------------------------------------------

struct FailureCase {
  const char* name;
  // Makes writing impossible (with the fixture's folder as argument);
  // the second one repairs it.
  std::function<void(const QString&)> breakIt;
  std::function<void(const QString&)> repair;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class PrefsWriteFails : public PrefsFile, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PrefsWriteFails, ReportsKeepsValuesAndRetries) {
  const FailureCase& c = GetParam();
  // breakIt runs before Started, so the first read already meets the broken state.
  ASSERT_NO_FATAL_FAILURE(c.breakIt(dir_.path()));
  auto app = Started();
  app->theURL = "http://x.org/";
  app->thePASS = "pw";
  app->wincoords = {3, 70, 900, 500};

  for (int attempt = 1; attempt <= 2; ++attempt) {
    SCOPED_TRACE(attempt);
    app->Preferences("W");
    // QStringList(attempt, kWriteFailed) holds attempt copies of the report, so each failed write
    // must add exactly one report.
    EXPECT_EQ(Txt(messages_), Txt(QStringList(attempt, kWriteFailed)));
    EXPECT_EQ(Txt(app->theURL), "http://x.org/");
    EXPECT_EQ(Txt(app->thePASS), "pw");
    EXPECT_EQ(app->wincoords, (Coords{3, 70, 900, 500}));
    // prefs already holds the lines the write built, although the file was never written, so a
    // later write can still save them.
    EXPECT_TRUE(app->prefs.contains("http://x.org/\tQuillon;"));
    EXPECT_TRUE(app->prefs.contains("pw\tQuillon:password"));
    EXPECT_TRUE(app->prefs.contains("win:3:70:900:500"));
  }

  // After repair, the very next write must succeed with no new report, so the count stays at two.
  ASSERT_NO_FATAL_FAILURE(c.repair(dir_.path()));
  app->Preferences("W");
  EXPECT_EQ(messages_.size(), 2);

  // A fresh start reads back every value set before the failures.
  auto next = Started();
  EXPECT_EQ(Txt(next->theURL), "http://x.org/");
  EXPECT_EQ(Txt(next->thePASS), "pw");
  EXPECT_EQ(next->wincoords, (Coords{3, 70, 900, 500}));
}

const FailureCase kFailureCases[] = {
    {"file_name_is_a_folder",
     [](const QString& dir) { ASSERT_TRUE(QDir(dir).mkpath("qlon_quillon.ini/inside")); },
     [](const QString& dir) { ASSERT_TRUE(QDir(dir + "/qlon_quillon.ini").removeRecursively()); }},
    {"folder_below_a_regular_file",
     [](const QString& dir) {
       WriteBytes(dir + "/afile", "not a folder\n");
       // A path below a regular file can never be created as a folder.
       desktop::SpecialFolder::SetPreferencesFolder(dir + "/afile/sub");
     },
     [](const QString& dir) { desktop::SpecialFolder::SetPreferencesFolder(dir); }},
    {"folder_nobody_may_create",
     [](const QString&) { desktop::SpecialFolder::SetPreferencesFolder("/proc/quillon-unit-test"); },
     [](const QString& dir) { desktop::SpecialFolder::SetPreferencesFolder(dir); }},
    // A file that exists but cannot be read is left alone: its lines were
    // never read and would be lost. A socket is such a file even for root,
    // and the folder around it is writable.
    {"existing_file_unreadable",
     [](const QString& dir) {
       // The checks below confirm that the socket exists and will not open as text before the test
       // relies on it.
       ASSERT_NO_FATAL_FAILURE(MakeSocket(dir + "/qlon_quillon.ini"));
       const desktop::FolderItem file(dir + "/qlon_quillon.ini");
       ASSERT_TRUE(file.Exists());
       ASSERT_FALSE(file.OpenAsTextFile());
     },
     [](const QString& dir) {
       const QByteArray path = QFile::encodeName(dir + "/qlon_quillon.ini");
       struct stat st {};
       // lstat shows what now sits at the path; if it is still a socket, no write replaced it, and
       // unlinking it lets the repaired write create the file.
       ASSERT_EQ(::lstat(path.constData(), &st), 0);
       ASSERT_TRUE(S_ISSOCK(st.st_mode)) << "the unreadable file was written over";
       ASSERT_EQ(::unlink(path.constData()), 0);
     }},
};

INSTANTIATE_TEST_SUITE_P(Prefs, PrefsWriteFails, ::testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
