// The preferences file against what a user's folder may really hold: things
// under its name that are not regular files, links, mixed line ends, a file
// that could not be read at start, and the modes a password file needs.
#include "app/App.h"
#include "desktop/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "file_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace test_support;

const QByteArray kStored = "# Quillon prefs\nhttp://x.org/A\tQuillon;\nwin:10:50:800:600\npw\tQuillon:password\n";

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

// The kind of what is at `path` itself (a link is not followed).
mode_t KindAt(const QString& path) {
  struct stat st {};
  return ::lstat(Native(path).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// Things that are not regular files, each made at a path. A device node
// needs root; the test's own one stands for a real device.
struct Special {
  const char* name;
  mode_t kind;
  std::function<void(const QString&)> make;
};

const std::vector<Special>& Specials() {
  static const std::vector<Special> specials = {
      {"a pipe", S_IFIFO, [](const QString& p) { ASSERT_EQ(::mkfifo(Native(p).constData(), 0600), 0); }},
      {"a socket", S_IFSOCK, [](const QString& p) { MakeSocket(p); }},
      {"a folder", S_IFDIR, [](const QString& p) { ASSERT_TRUE(QDir().mkdir(p)); }},
      {"a device", S_IFCHR,
       [](const QString& p) { ASSERT_EQ(::mknod(Native(p).constData(), S_IFCHR | 0600, makedev(1, 3)), 0); }},
  };
  return specials;
}

class HostilePrefs : public PrefsFolderTest {
 protected:
  QString Path(const QString& name = "qlon_quillon.ini") const { return dir_.filePath(name); }

  static std::unique_ptr<class App> Started() {
    auto app = std::make_unique<class App>();
    app->theApp = app->theURL = "Quillon";
    app->Preferences("R");
    return app;
  }
};

// ---- things that are not regular files -------------------------------------

// Under the file's name or at the end of a link, a pipe, a socket, a folder
// or a device is neither read (a pipe would hold the start forever) nor
// replaced by a regular file (run as root, that destroyed a device node):
// the write shows the one failure message and leaves it as it was.
TEST_F(HostilePrefs, WhatIsNotARegularFileIsNeitherReadNorReplaced) {
  for (const bool throughLink : {false, true}) {
    for (const Special& special : Specials()) {
      SCOPED_TRACE(std::string(special.name) + (throughLink ? " behind a link" : ""));
      if (special.kind == S_IFCHR && ::geteuid() != 0) continue;
      const QString thing = throughLink ? Path("elsewhere") : Path();
      ASSERT_NO_FATAL_FAILURE(special.make(thing));
      if (throughLink) ASSERT_TRUE(QFile::link(thing, Path()));
      messages_.clear();

      auto app = Started();
      EXPECT_EQ(Txt(app->theURL), "Quillon");
      EXPECT_EQ(app->wincoords, kDefaultCoords);
      app->theURL = "http://x.org/";
      app->Preferences("W");

      EXPECT_EQ(Txt(messages_), Txt(QStringList{kWriteFailed}));
      EXPECT_EQ(KindAt(thing), special.kind) << "replaced";
      if (throughLink) {
        EXPECT_EQ(KindAt(Path()), mode_t(S_IFLNK));
        EXPECT_EQ(QFileInfo(Path()).symLinkTarget(), thing);
      }
      QStringList left = QDir(dir_.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
      left.sort();
      EXPECT_EQ(Txt(left), Txt(throughLink ? QStringList{"elsewhere", "qlon_quillon.ini"} : QStringList{"qlon_quillon.ini"}))
          << "a half-written file was left behind";

      QFile::remove(Path());
      if (special.kind == S_IFDIR) QDir(thing).removeRecursively();
      else QFile::remove(thing);
    }
  }
}

// People keep their settings in a folder of links to files kept elsewhere:
// a write through a link replaces the link's target whole and the link
// stays a link.
TEST_F(HostilePrefs, WritingThroughALinkReplacesItsTarget) {
  struct Case {
    const char* name;
    QStringList links;  // each links to the next; the last to the file
  };
  const std::vector<Case> cases = {
      {"one link", {"qlon_quillon.ini"}},
      {"a link to a link", {"qlon_quillon.ini", "middle.ini"}},
  };
  ASSERT_TRUE(QDir(dir_.path()).mkdir("dotfiles"));
  const QString target = Path("dotfiles/quillon.ini");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(target, kStored);
    ASSERT_EQ(::chmod(Native(target).constData(), 0644), 0);
    for (int i = 0; i < c.links.size(); ++i)
      ASSERT_TRUE(QFile::link(i + 1 < c.links.size() ? Path(c.links[i + 1]) : target, Path(c.links[i])));

    auto app = Started();
    EXPECT_EQ(Txt(app->theURL), "http://x.org/A");
    app->theURL = "http://y.org/B";
    app->Preferences("W");

    EXPECT_TRUE(messages_.isEmpty()) << messages_.join('|').toStdString();
    for (const QString& link : c.links) EXPECT_EQ(KindAt(Path(link)), mode_t(S_IFLNK)) << link.toStdString();
    EXPECT_EQ(ReadBytes(target),
              QByteArray("# Quillon prefs\nhttp://y.org/B\tQuillon;\nwin:10:50:800:600\npw\tQuillon:password\n"));
    EXPECT_EQ(Mode(target), 0600u);
    EXPECT_EQ(Txt(QDir(Path("dotfiles")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)),
              Txt(QStringList{"quillon.ini"}))
        << "the new file is made beside the target and renamed over it";
    for (const QString& link : c.links) QFile::remove(Path(link));
  }
}

// ---- line ends ---------------------------------------------------------------

// CR LF, CR and LF each end a line, however they are mixed: one stray CR
// must not merge the lines after it into one and lose them at the next write.
TEST_F(HostilePrefs, EveryLineEndEndsALine) {
  struct Case {
    const char* name;
    QByteArray file;
    QStringList lines;
  };
  const std::vector<Case> cases = {
      {"one CR LF line, then LF lines", "# Quillon prefs\r\nhttp://x.org/A\tQuillon;\nwin:10:50:800:600\npw\tQuillon:password\n",
       {"# Quillon prefs", "http://x.org/A\tQuillon;", "win:10:50:800:600", "pw\tQuillon:password", ""}},
      {"LF lines, then CR lines", "# Quillon prefs\nhttp://x.org/A\tQuillon;\rwin:10:50:800:600\rpw\tQuillon:password",
       {"# Quillon prefs", "http://x.org/A\tQuillon;", "win:10:50:800:600", "pw\tQuillon:password"}},
      {"a lone CR at the end", "# Quillon prefs\nhttp://x.org/A\tQuillon;\nwin:10:50:800:600\npw\tQuillon:password\r",
       {"# Quillon prefs", "http://x.org/A\tQuillon;", "win:10:50:800:600", "pw\tQuillon:password", ""}},
      {"LF CR is two line ends", "# Quillon prefs\n\rhttp://x.org/A\tQuillon;\r\nwin:10:50:800:600\r\n\npw\tQuillon:password",
       {"# Quillon prefs", "", "http://x.org/A\tQuillon;", "win:10:50:800:600", "", "pw\tQuillon:password"}},
      {"CR only", "# Quillon prefs\rhttp://x.org/A\tQuillon;\rwin:10:50:800:600\rpw\tQuillon:password\r",
       {"# Quillon prefs", "http://x.org/A\tQuillon;", "win:10:50:800:600", "pw\tQuillon:password", ""}},
      {"LF only", "# Quillon prefs\nhttp://x.org/A\tQuillon;\nwin:10:50:800:600\npw\tQuillon:password\n",
       {"# Quillon prefs", "http://x.org/A\tQuillon;", "win:10:50:800:600", "pw\tQuillon:password", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(Path(), c.file);
    auto app = Started();
    EXPECT_EQ(Txt(app->prefs), Txt(c.lines));
    EXPECT_EQ(Txt(app->theURL), "http://x.org/A");
    EXPECT_EQ(Txt(app->thePASS), "pw");
    EXPECT_EQ(app->wincoords, (Coords{10, 50, 800, 600}));

    // Nothing is lost at the next write.
    app->Preferences("W");
    EXPECT_EQ(ReadBytes(Path()), kStored);
  }
  EXPECT_TRUE(messages_.isEmpty());
}

// ---- a read that did not complete -------------------------------------------

// A file that could not be read at start (a drive not yet there, a name
// taken by something else meanwhile) is not written over at quit even when
// it can be read by then: its lines were never read and would be lost. The
// one failure message says that nothing was written; the next start reads
// the file and writes it as usual.
TEST_F(HostilePrefs, AFileUnreadableAtStartIsNotWrittenOverAtQuit) {
  for (const Special& special : Specials()) {
    SCOPED_TRACE(special.name);
    if (special.kind == S_IFCHR) continue;  // a device cannot be replaced without root either
    ASSERT_NO_FATAL_FAILURE(special.make(Path()));
    messages_.clear();
    auto app = Started();
    EXPECT_EQ(app->wincoords, kDefaultCoords) << "the window still gets a geometry";

    // Readable by the time the program quits.
    if (special.kind == S_IFDIR) ASSERT_TRUE(QDir(Path()).removeRecursively());
    else ASSERT_TRUE(QFile::remove(Path()));
    WriteBytes(Path(), kStored);
    app->theURL = "http://y.org/B";
    app->Preferences("W");
    EXPECT_EQ(ReadBytes(Path()), kStored);
    EXPECT_EQ(Txt(messages_), Txt(QStringList{kWriteFailed}));

    auto next = Started();
    EXPECT_EQ(Txt(next->theURL), "http://x.org/A");
    next->Preferences("W");
    EXPECT_EQ(ReadBytes(Path()), kStored);
    EXPECT_EQ(messages_.size(), 1);
    QFile::remove(Path());
  }
}

// A file that was missing and could not be created at start holds no lines
// to lose: once the folder can be written, the write creates it.
TEST_F(HostilePrefs, AFileMissingAtStartIsWrittenOnceItCanBe) {
  WriteBytes(Path("config"), "a file where the folder should be\n");
  desktop::SpecialFolder::SetPreferencesFolder(Path("config"));
  auto app = Started();
  app->theURL = "http://y.org/B";
  app->Preferences("W");
  EXPECT_EQ(Txt(messages_), Txt(QStringList{kWriteFailed}));

  ASSERT_TRUE(QFile::remove(Path("config")));
  app->Preferences("W");
  EXPECT_EQ(messages_.size(), 1);
  EXPECT_EQ(ReadBytes(Path("config/qlon_quillon.ini")),
            QByteArray("# Quillon prefs\nhttp://y.org/B\tQuillon;\nwin:0:45:960:640\n"));
}

// ---- a disk that refuses the write -------------------------------------------

std::vector<std::string> Entries(const QString& folder) {
  std::vector<std::string> names;
  for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
    names.push_back(name.toStdString());
  return names;
}

// A disk that is full when the program quits (here: a file-size limit that
// refuses every byte past the first few) must not cost the stored address,
// password and geometry: the file stays as it was, the failure message is
// shown at each attempt, and the values held in memory are written by the
// first write that the disk takes.
TEST_F(HostilePrefs, AFullDiskKeepsTheStoredFileAndSaysSo) {
  WriteBytes(Path(), kStored);
  auto app = Started();
  app->theURL = "http://y.org/B";
  app->thePASS = "new pw";
  app->wincoords = {20, 70, 1000, 700};
  {
    FileSizeLimit full(10);
    ASSERT_TRUE(full.Active());
    app->Preferences("W");
    EXPECT_EQ(ReadBytes(Path()), kStored);
    EXPECT_EQ(Txt(messages_), Txt(QStringList{kWriteFailed}));
    app->Preferences("W");
    EXPECT_EQ(ReadBytes(Path()), kStored);
    EXPECT_EQ(messages_.size(), 2) << "each failed write says so";
  }
  EXPECT_EQ(Entries(dir_.path()), std::vector<std::string>{"qlon_quillon.ini"}) << "a temporary was left";

  app->Preferences("W");
  EXPECT_EQ(messages_.size(), 2);
  EXPECT_EQ(ReadBytes(Path()),
            QByteArray("# Quillon prefs\nhttp://y.org/B\tQuillon;\nwin:20:70:1000:700\nnew pw\tQuillon:password\n"));
}

// The header of a missing file does not fit either: no empty file is left
// that the next start would read as the user's, and the write after the
// disk has room creates the file whole.
TEST_F(HostilePrefs, AFileThatCannotBeCreatedOnAFullDiskIsNotLeftEmpty) {
  std::unique_ptr<class App> app;
  {
    FileSizeLimit full(4);
    ASSERT_TRUE(full.Active());
    app = Started();
    EXPECT_EQ(Entries(dir_.path()), std::vector<std::string>{});
    EXPECT_EQ(app->wincoords, kDefaultCoords);
    EXPECT_EQ(Txt(app->theURL), "Quillon");
  }
  app->theURL = "http://y.org/B";
  app->Preferences("W");
  EXPECT_TRUE(messages_.isEmpty());
  EXPECT_EQ(ReadBytes(Path()), QByteArray("# Quillon prefs\nhttp://y.org/B\tQuillon;\nwin:0:45:960:640\n"));
}

// ---- modes -------------------------------------------------------------------

// The folders made for the file are the owner's alone; folders that were
// there keep their modes.
TEST_F(HostilePrefs, FoldersMadeForTheFileArePrivate) {
  ASSERT_TRUE(QDir(dir_.path()).mkdir("home"));
  ASSERT_EQ(::chmod(Native(Path("home")).constData(), 0755), 0);
  desktop::SpecialFolder::SetPreferencesFolder(Path("home/.config/deeper"));
  auto app = Started();
  app->Preferences("W");
  EXPECT_EQ(Mode(Path("home")), 0755u);
  EXPECT_EQ(Mode(Path("home/.config")), 0700u);
  EXPECT_EQ(Mode(Path("home/.config/deeper")), 0700u);
  EXPECT_EQ(Mode(Path("home/.config/deeper/qlon_quillon.ini")), 0600u);
  EXPECT_TRUE(messages_.isEmpty());
}

}  // namespace
