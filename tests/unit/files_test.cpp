// File items and text streams: files are replaced only when complete, keep
// or get private permissions, and carry arbitrary bytes through unchanged.
#include "app/App.h"
#include "desktop/Files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "file_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

using namespace test_support;

// Includes hidden and system entries, sorted by name, so a temporary file left next to the target
// shows up in the comparison.
std::vector<std::string> Entries(const QString& folder) {
  std::vector<std::string> names;
  for (const QString& name :
       QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
    names.push_back(name.toStdString());
  return names;
}

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  // Resets state shared across the process so that one test's settings do not leak into the next.
  void TearDown() override { desktop::ResetProcessState(); }
  QString Path(const QString& name) const { return dir_.filePath(name); }

  QTemporaryDir dir_;
};

TEST_F(FilesTest, NewFileIsPrivateAndHoldsTheLines) {
  const desktop::FolderItem item(Path("new.txt"));
  auto out = item.CreateTextFile();
  ASSERT_TRUE(out);
  out->WriteLine("first");
  out->Write("second");
  // Write adds no line end, so the empty WriteLine ends "second" and the file becomes
  // "first\nsecond\n".
  out->WriteLine("");
  EXPECT_TRUE(out->Close());
  EXPECT_TRUE(out->Close()) << "a second Close reports the same success";

  EXPECT_EQ(ReadBytes(item.Path()), QByteArray("first\nsecond\n"));
  // Expected to be 0600 whatever the process umask would give a plain new file.
  EXPECT_EQ(Mode(item.Path()), 0600u);
  EXPECT_EQ(Entries(dir_.path()), std::vector<std::string>{"new.txt"});
}

// A file that was open to others is private once it has been written.
TEST_F(FilesTest, ReplacedFileBecomesPrivate) {
  // Each mode gives access to the group or others, and each one must end up as 0600.
  for (const unsigned mode : {0644u, 0666u, 0604u}) {
    SCOPED_TRACE(mode);
    const QString path = Path("kept.txt");
    WriteBytes(path, "old contents\nmore\n");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);

    auto out = desktop::FolderItem(path).CreateTextFile();
    ASSERT_TRUE(out);
    out->WriteLine("new");
    ASSERT_TRUE(out->Close());

    EXPECT_EQ(ReadBytes(path), QByteArray("new\n"));
    EXPECT_EQ(Mode(path), 0600u);
  }
}

// A stream dropped without Close stands for a program that died while
// writing: the previous file must be whole and nothing else may be left.
TEST_F(FilesTest, AbandonedWriteLeavesTheOldFileWhole) {
  const QString existing = Path("existing.txt");
  WriteBytes(existing, "line one\nline two\n");
  {
    auto out = desktop::FolderItem(existing).CreateTextFile();
    ASSERT_TRUE(out);
    out->WriteLine("half a new file");
  }
  EXPECT_EQ(ReadBytes(existing), QByteArray("line one\nline two\n"));

  {
    auto out = desktop::FolderItem(Path("never.txt")).CreateTextFile();
    ASSERT_TRUE(out);
    out->WriteLine("never completed");
  }
  // The new file is absent, as is any temporary file left from either abandoned stream.
  EXPECT_EQ(Entries(dir_.path()), std::vector<std::string>{"existing.txt"});
}

TEST_F(FilesTest, AbandonedPreferencesWriteKeepsTheStoredValues) {
  desktop::SpecialFolder::SetPreferencesFolder(dir_.path());
  const QByteArray stored = "# Quillon prefs\nhttp://x.org/A\tQuillon;\nwin:10:50:800:600\npw\tQuillon:password\n";
  WriteBytes(Path("qlon_quillon.ini"), stored);
  {
    auto out = desktop::SpecialFolder::Preferences().Child("qlon_quillon.ini").CreateTextFile();
    ASSERT_TRUE(out);
    out->WriteLine("# Quillon prefs");
    out->WriteLine("http://half");
  }
  EXPECT_EQ(Entries(dir_.path()), std::vector<std::string>{"qlon_quillon.ini"});
  EXPECT_EQ(ReadBytes(Path("qlon_quillon.ini")), stored);

  class App app;
  // Preferences("R") fills theURL, thePASS and wincoords from the stored lines. For example,
  // "win:10:50:800:600" becomes {10, 50, 800, 600}.
  app.theApp = app.theURL = "Quillon";
  app.Preferences("R");
  EXPECT_EQ(app.theURL.toStdString(), "http://x.org/A");
  EXPECT_EQ(app.thePASS.toStdString(), "pw");
  EXPECT_EQ(app.wincoords, (QVector<qint64>{10, 50, 800, 600}));
}

// The real write may fail long after the stream took the text (a full disk,
// a quota, a file-size limit, an I/O error): Close reports it and the
// previous file stays byte for byte, with no temporary left beside it.
// Small texts sit in a buffer until the end; large ones are written at once.
TEST_F(FilesTest, AWriteTheDiskRefusesKeepsTheOldFileAndFails) {
  const QByteArray old = "# old\nhttp://x.org/\tQuillon;\nwin:10:50:800:600\n";
  struct Case {
    const char* what;
    rlim_t limit;
    qsizetype length;  // bytes written
    bool fits;
  };
  const Case cases[] = {
      {"small text, no room at all", 0, 40, false},
      {"small text, one byte too many", 39, 40, false},
      {"small text, exactly the room there is", 40, 40, true},
      {"text larger than any buffer", 100 * 1024, 200 * 1024, false},
  };
  for (const bool existing : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (existing ? ", over a file" : ", a new file"));
      QTemporaryDir dir;
      ASSERT_TRUE(dir.isValid());
      const QString path = dir.filePath("qlon_quillon.ini");
      if (existing) WriteBytes(path, old);
      // One character fewer than length, because WriteLine adds "\n". With length 40 that is 39
      // 'a' plus a newline, so limit 39 refuses the last byte and limit 40 fits exactly.
      const QString line = QString(c.length - 1, QLatin1Char('a'));
      bool closed = false;
      {
        // out is declared after limit, so it is destroyed first. That makes both Close calls and
        // the stream's destruction run under the limit before it is lifted.
        FileSizeLimit limit(c.limit);
        ASSERT_TRUE(limit.Active());
        auto out = desktop::FolderItem(path).CreateTextFile();
        ASSERT_TRUE(out);
        out->WriteLine(line);
        closed = out->Close();
        EXPECT_EQ(out->Close(), closed) << "a second Close reports the same";
      }
      // The large case exceeds the limit even though the stream may write part of it before Close.
      // It must still fail and leave no partial file.
      EXPECT_EQ(closed, c.fits);
      if (c.fits) {
        EXPECT_EQ(ReadBytes(path), line.toUtf8() + "\n");
        EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"qlon_quillon.ini"});
      } else if (existing) {
        EXPECT_EQ(ReadBytes(path), old);
        EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"qlon_quillon.ini"}) << "a temporary was left";
      } else {
        EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{}) << "a failed new file was left";
      }
    }
  }
}

TEST_F(FilesTest, NoStreamWhereNoFileCanBe) {
  WriteBytes(Path("afile"), "x");
  ASSERT_TRUE(QDir(dir_.path()).mkdir("afolder"));

  struct Case {
    const char* what;
    QString path;
  };
  const std::vector<Case> cases = {
      {"empty path", QString()},
      {"a folder", Path("afolder")},
      {"below a regular file", Path("afile/sub/x.txt")},
      {"below /proc", "/proc/quillon-unit-test/x.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(desktop::FolderItem(c.path).CreateTextFile());
  }
  EXPECT_EQ(ReadBytes(Path("afile")), QByteArray("x"));

  // Opening for reading yields no stream for a missing path or a folder.
  EXPECT_FALSE(desktop::FolderItem(Path("missing.txt")).OpenAsTextFile());
  EXPECT_FALSE(desktop::FolderItem(Path("afolder")).OpenAsTextFile());
}

TEST_F(FilesTest, CreatesMissingParentFolders) {
  // Neither config nor config/deeper exists yet, so CreateTextFile must create both.
  const desktop::FolderItem item(Path("config/deeper/file.ini"));
  auto out = item.CreateTextFile();
  ASSERT_TRUE(out);
  out->WriteLine("x");
  ASSERT_TRUE(out->Close());
  EXPECT_EQ(ReadBytes(item.Path()), QByteArray("x\n"));
}

// Whatever bytes a file holds come back unchanged when the text read from
// it is written out again.
TEST_F(FilesTest, BytesSurviveReadAndWrite) {
  struct Case {
    const char* what;
    QByteArray bytes;
  };
  const std::vector<Case> cases = {
      {"ascii with CRLF", "a\r\nb\r\n"},
      {"valid multi-byte", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"pair whose low half looks like a kept byte", "\xf0\x90\x82\x80|\xf0\x90\x83\xbf"},
      {"lone bytes", "\xff\xfe\x80\xbf"},
      {"latin-1 text", "Gr\xfc\xdf" "e aus K\xf6ln"},
      {"cut sequences", "\xc3|\xe2\x82|\xf0\x9f\x98"},
      {"overlong forms", "\xc0\xaf\xe0\x80\xaf\xc1\xbf"},
      {"encoded surrogates", "\xed\xa0\x80\xed\xb2\x80\xed\xbf\xbf"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80\xf5\x80\x80\x80"},
      {"invalid next to a valid pair", "\xf0\x9f\x98\x80\xdc\xff\xf0\x90\x82\x80\xb2"},
      {"NUL and controls", QByteArray("a\0b\x01\x7f", 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString source = Path("source.bin");
    const QString copy = Path("copy.bin");
    WriteBytes(source, c.bytes);
    auto in = desktop::FolderItem(source).OpenAsTextFile();
    ASSERT_TRUE(in);
    const QString text = in->ReadAll();
    // The reading stream is closed before the copy is written.
    in->Close();

    auto out = desktop::FolderItem(copy).CreateTextFile();
    ASSERT_TRUE(out);
    out->Write(text);
    ASSERT_TRUE(out->Close());
    // Hex with separators shows NUL and other raw bytes plainly when the two differ.
    EXPECT_EQ(ReadBytes(copy).toHex(' '), c.bytes.toHex(' '));
  }
}

}  // namespace
