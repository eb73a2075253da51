// The real executable under Xvfb where the preferences file is at stake:
// quits by signal, a box that nobody answers, the name of a link, a second
// start of a name that is already running, and what the user saves in the
// preferences dialog against what the next start reads.
// Qt before the support header, which brings Xlib's macros.
#include <QRegularExpression>
#include <QUrl>

#include "e2e_support.h"

#include <X11/keysym.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/types.h>

namespace e2e {
namespace {

const QByteArray kWriteFailed = "Preferencesfile could not be written.";

// The preferences file replaced by a folder: no write can succeed.
void MakeUnwritable(const QString& prefs) {
  QFile::remove(prefs);
  ASSERT_TRUE(QDir().mkpath(prefs + QStringLiteral("/inside")));
}

// Top-level windows in stacking order, bottom first (Xvfb has no window
// manager, so the program's windows are children of the root).
std::vector<::Window> Stacking(Display* display) {
  ::Window root = 0, parent = 0;
  ::Window* children = nullptr;
  unsigned int count = 0;
  std::vector<::Window> order;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
    order.assign(children, children + count);
    if (children) XFree(children);
  }
  return order;
}

bool StackedAbove(Display* display, ::Window upper, ::Window lower) {
  const std::vector<::Window> order = Stacking(display);
  const auto u = std::find(order.begin(), order.end(), upper);
  const auto l = std::find(order.begin(), order.end(), lower);
  return u != order.end() && l != order.end() && u > l;
}

struct QuitSignal {
  const char* name;
  int number;
};

// SIGTERM, SIGINT and SIGHUP (its terminal closed) quit as closing the
// window does: the preferences are written. When the write fails nobody
// may be there to answer a box: the failure goes to standard error, under
// the name the copy was started by, and the program ends normally.
TEST_F(EndToEnd, AQuitBySignalWritesThePreferencesOrReportsOnStandardError) {
  const QuitSignal quitSignals[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
  const QString app = AppName("127.0.0.1");
  const QString prefs = PrefsFile(app);
  for (const QuitSignal& s : quitSignals) {
    for (const bool writable : {true, false}) {
      SCOPED_TRACE(std::string(s.name) + (writable ? "" : ", the write fails"));
      QDir(prefs).removeRecursively();
      QFile::remove(prefs);
      const auto [run, w] = StartShown(app, Page::NotAwaited);
      ASSERT_NE(w, 0UL);
      if (!writable) ASSERT_NO_FATAL_FAILURE(MakeUnwritable(prefs));

      ASSERT_EQ(::kill(pid_t(run->processId()), s.number), 0);
      ExpectCleanExit(run);
      const QByteArray output = run->readAll();
      if (writable) {
        EXPECT_EQ(ReadLines(prefs), QStringList({kHeader, QStringLiteral("win:0:45:960:640")}));
        EXPECT_FALSE(output.contains(kWriteFailed)) << output.constData();
      } else {
        EXPECT_TRUE(output.split('\n').contains(app.toUtf8() + ": " + kWriteFailed)) << output.constData();
        EXPECT_TRUE(QFileInfo(prefs).isDir());
      }
    }
  }
}

// Limits the files the running program may write to `bytes` from now on
// (its start is not affected), as a disk that has filled meanwhile: a write
// past the limit fails with EFBIG (the program does not let SIGXFSZ end it).
void FillDisk(QProcess* run, rlim_t bytes) {
  struct rlimit limit {};
  ASSERT_EQ(::prlimit(pid_t(run->processId()), RLIMIT_FSIZE, nullptr, &limit), 0);
  limit.rlim_cur = bytes;
  ASSERT_EQ(::prlimit(pid_t(run->processId()), RLIMIT_FSIZE, &limit, nullptr), 0);
}

// A disk that is full when the program quits keeps the stored preferences
// byte for byte and leaves nothing beside them; the user who closed the
// window sees the box, a quit by signal reports on standard error.
TEST_F(EndToEnd, AFullDiskAtQuitKeepsTheStoredPreferences) {
  const QString app = AppName("127.0.0.1");
  const QString prefs = PrefsFile(app);
  const QByteArray stored = "# Quillon prefs\n# a line of the user's\nwin:30:80:900:600\n";
  for (const bool byUser : {true, false}) {
    SCOPED_TRACE(byUser ? "closed by the user" : "SIGTERM");
    ASSERT_TRUE(QDir().mkpath(Path("config")));
    {
      QFile file(prefs);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      ASSERT_EQ(file.write(stored), stored.size());
    }
    const auto [run, w] = StartShown(app, Page::NotAwaited);
    ASSERT_NE(w, 0UL);
    ASSERT_NO_FATAL_FAILURE(FillDisk(run, 8));

    if (byUser) {
      x_->RequestClose(w);
      const ::Window box = WaitForWindow(run, QStringLiteral("Quillon"));
      ASSERT_NE(box, 0UL) << "no box for the failed write";
      EXPECT_EQ(run->state(), QProcess::Running);
      x_->Key(box, XK_Return);
    } else {
      ASSERT_EQ(::kill(pid_t(run->processId()), SIGTERM), 0);
    }
    ExpectCleanExit(run);
    const QByteArray output = run->readAll();
    EXPECT_EQ(output.contains(kWriteFailed), !byUser) << output.constData();

    QFile file(prefs);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), stored);
    const QStringList named = QDir(Path("config")).entryList({QStringLiteral("qlon_*")}, QDir::AllEntries | QDir::Hidden);
    EXPECT_EQ(named, QStringList({QFileInfo(prefs).fileName()})) << "something was left beside the file";
  }
}

// The user who closes the window is there: a failed write shows the box.
// A termination signal while the box waits ends the program normally.
TEST_F(EndToEnd, ASignalWhileTheFailureBoxWaitsEndsTheProgram) {
  const QuitSignal quitSignals[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}};
  const QString app = AppName("127.0.0.1");
  const QString prefs = PrefsFile(app);
  for (const QuitSignal& s : quitSignals) {
    SCOPED_TRACE(s.name);
    QDir(prefs).removeRecursively();
    const auto [run, w] = StartShown(app, Page::NotAwaited);
    ASSERT_NE(w, 0UL);
    ASSERT_NO_FATAL_FAILURE(MakeUnwritable(prefs));

    x_->RequestClose(w);
    // The message box carries the program's name as its title.
    ASSERT_NE(WaitForWindow(run, QStringLiteral("Quillon")), 0UL) << "no box for the failed write";
    ASSERT_EQ(run->state(), QProcess::Running);

    ASSERT_EQ(::kill(pid_t(run->processId()), s.number), 0);
    ExpectCleanExit(run);
  }
}

// The name is the file name the program was started by: a link keeps its
// own name, and neither the link's folder nor the link's name is cut at
// what looks like another system's marker (".exe", ".app:").
TEST_F(EndToEnd, AProgramStartedThroughALinkTakesTheLinksWholeName) {
  struct Case {
    const char* what;
    QString folder;  // below bin
    QString name;    // the link's name
    bool pageServed;
  };
  const Case cases[] = {
      {"in a folder named my.exercises", QStringLiteral("my.exercises"), AppName("127.0.0.1"), true},
      {"named like a bundle", QString(), QStringLiteral("example.app:%1").arg(server_.Port()), false},
  };
  const QString target = Install(QStringLiteral("quillon-real"));
  ASSERT_FALSE(target.isEmpty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString relative = c.folder.isEmpty() ? c.name : c.folder + QLatin1Char('/') + c.name;
    ASSERT_TRUE(QDir(Path("bin")).mkpath(c.folder.isEmpty() ? QStringLiteral(".") : c.folder));
    ASSERT_TRUE(QFile::link(target, QDir(Path("bin")).filePath(relative)));

    // The link exists, so it is what runs.
    const auto [run, w] = StartShown(relative, c.pageServed ? Page::Expected : Page::NotAwaited, c.name);
    ASSERT_NE(w, 0UL);
    x_->RequestClose(w);
    ExpectCleanExit(run);

    EXPECT_EQ(ReadLines(PrefsFile(c.name)), QStringList({kHeader, QStringLiteral("win:0:45:960:640")}));
    EXPECT_FALSE(QFileInfo::exists(PrefsFile(QStringLiteral("quillon-real"))));
    EXPECT_EQ(QDir(Path("config")).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList())
        << "preferences in folders below the config folder";
  }
}

// A second start of a running name (letter case aside) brings the running
// window to the front and ends at once, writing nothing; a start under
// another name runs beside it.
TEST_F(EndToEnd, ASecondStartOfARunningNameBringsItToTheFrontAndEnds) {
  const QString first = AppName("localhost");
  const QString other = AppName("127.0.0.1");
  const auto [runFirst, wFirst] = StartShown(first, Page::NotAwaited);
  ASSERT_NE(wFirst, 0UL);
  // Another name: its own process, its window at the same place on top.
  const auto [runOther, wOther] = StartShown(other, Page::NotAwaited);
  ASSERT_NE(wOther, 0UL);
  ASSERT_TRUE(WaitUntil([&] { return StackedAbove(display_, wOther, wFirst); }, 5000));
  const QStringList prefsBefore = ReadLines(PrefsFile(first));
  ASSERT_EQ(prefsBefore, QStringList({kHeader}));

  QProcess* again = Start(first.toUpper());
  ASSERT_TRUE(again);
  ExpectCleanExit(again);
  EXPECT_TRUE(WaitUntil([&] { return StackedAbove(display_, wFirst, wOther); }, 5000))
      << "the running window did not come to the front";
  EXPECT_EQ(runFirst->state(), QProcess::Running);
  EXPECT_EQ(runOther->state(), QProcess::Running);
  EXPECT_EQ(ReadLines(PrefsFile(first)), prefsBefore) << "the second start wrote the preferences";

  x_->RequestClose(wFirst);
  x_->RequestClose(wOther);
  ExpectCleanExit(runFirst);
  ExpectCleanExit(runOther);
  EXPECT_EQ(ReadLines(PrefsFile(first)), QStringList({kHeader, QStringLiteral("win:0:45:960:640")}));
}

// A process killed outright leaves its socket behind; the next start of its
// name runs as usual and serves the name itself.
TEST_F(EndToEnd, AStartAfterAKilledOneRunsNormally) {
  const QString app = AppName("127.0.0.1");
  const auto [killed, wKilled] = StartShown(app, Page::NotAwaited);
  ASSERT_NE(wKilled, 0UL);
  killed->kill();
  ASSERT_TRUE(WaitUntil([&] { return killed->state() == QProcess::NotRunning; }, kExitTimeoutMs));
  const auto sockets = [this] {
    QStringList found;
    for (const QFileInfo& entry : QDir(Path("runtime")).entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
      struct stat st {};
      if (::lstat(QFile::encodeName(entry.filePath()).constData(), &st) == 0 && S_ISSOCK(st.st_mode))
        found << entry.fileName();
    }
    return found;
  };
  ASSERT_EQ(sockets().size(), 1) << "the killed process left no socket: nothing stale to test";

  const auto [run, w] = StartShown(app);
  ASSERT_NE(w, 0UL);
  QProcess* again = Start(app);
  ASSERT_TRUE(again);
  ExpectCleanExit(again);
  EXPECT_EQ(run->state(), QProcess::Running) << "the new process serves the name";

  x_->RequestClose(w);
  ExpectCleanExit(run);
  EXPECT_EQ(sockets(), QStringList()) << "the socket is removed at a normal end";
}

// The preferences as the user opens them: Ctrl+comma in the main window,
// and the password when the prompt asks for one. The dialog, or 0 when it
// does not open.
::Window OpenPreferences(const X& x, QProcess* run, ::Window main, const QString& password) {
  x.Key(main, XK_comma, ControlMask);
  if (!password.isEmpty()) {
    const ::Window prompt = WaitForTitle(x, run, QStringLiteral("Password"));
    if (!prompt) return 0;
    x.Type(prompt, password);
    x.Key(prompt, XK_Return);
  }
  return WaitForTitle(x, run, QStringLiteral("Preferences"));
}

// Replaces the text of the focused field of `dialog` with `text`, as the
// user does: select all, then type over it or delete it.
void TypeOver(const X& x, ::Window dialog, const QString& text) {
  x.Key(dialog, XK_a, ControlMask);
  if (text.isEmpty()) x.Key(dialog, XK_BackSpace);
  else x.Type(dialog, text);
}

// The user saves an address and a password in the dialog and quits; the
// next start reads what was saved: a cleared password asks no more, an
// address cleared or set back to the name shows the name again, and a
// password with blanks at its end still opens the preferences.
TEST_F(EndToEnd, WhatTheUserSavesIsWhatTheNextStartReads) {
  // A window manager gives the main window the focus back when a dialog
  // closes, as on a desktop.
  ASSERT_TRUE(UsePrivateDisplay(QSize(1280, 1024), true));
  const QString app = AppName("127.0.0.1");
  const QString start = QStringLiteral("http://%1/Start").arg(app);
  const QString addressLine = start + QStringLiteral("\t") + app + QStringLiteral(";");
  const QString geometry = QStringLiteral("win:0:45:960:640");
  struct Case {
    const char* what;
    QStringList stored;       // the file's lines after its header
    QString passwordBefore;   // asked for by the prompt before
    std::optional<QString> address, password;  // typed into the dialog
    QStringList savedLines;   // the file's lines after its header, once quit
    QString titleAfter;       // the main window's title at the next start
    QString passwordAfter;    // asked for at the next start (none: no prompt)
  };
  const Case cases[] = {
      {"password emptied", {addressLine, QStringLiteral("Pw1\t") + app + QStringLiteral(":password")},
       QStringLiteral("Pw1"), std::nullopt, QString(), {addressLine, geometry}, start, QString()},
      {"address set back to the name", {addressLine}, QString(), app, std::nullopt, {geometry}, app, QString()},
      {"address emptied", {addressLine}, QString(), QString(), std::nullopt, {geometry}, app, QString()},
      {"password with blanks at its end", {}, QString(), std::nullopt, QStringLiteral("abc  "),
       {QStringLiteral("abc\t") + app + QStringLiteral(":password"), geometry}, app, QStringLiteral("abc  ")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteText(PrefsFile(app), (QStringList(kHeader) + c.stored).join(QLatin1Char('\n')).toUtf8() + "\n"));
    {
      const auto [run, main] = StartShown(app, Page::Required, c.stored.isEmpty() ? app : start);
      ASSERT_NE(main, 0UL);
      const ::Window dialog = OpenPreferences(*x_, run, main, c.passwordBefore);
      ASSERT_NE(dialog, 0UL) << "the preferences do not open";
      // The dialog opens with the address field focused; the password field
      // is one Shift+Tab away.
      if (c.address) TypeOver(*x_, dialog, *c.address);
      if (c.password) {
        x_->Key(dialog, XK_Tab, ShiftMask);
        TypeOver(*x_, dialog, *c.password);
      }
      x_->Key(dialog, XK_Return);
      ASSERT_TRUE(WaitUntil([&] { return !x_->FindViewable(QStringLiteral("Preferences"), run->processId()); }, 5000))
          << "Save did not close the dialog";
      if (c.password && !c.password->isEmpty()) {
        // In this run the password opens the preferences as it was typed.
        const ::Window again = OpenPreferences(*x_, run, main, *c.password);
        EXPECT_NE(again, 0UL) << "the password just saved does not open the preferences";
        if (again) x_->RequestClose(again);
      }
      x_->RequestClose(main);
      ExpectCleanExit(run);
    }
    EXPECT_EQ(ReadLines(PrefsFile(app)), QStringList(kHeader) + c.savedLines);

    const auto [next, main] = StartShown(app, Page::Required, c.titleAfter);
    ASSERT_NE(main, 0UL) << "the next start does not show what was saved";
    const ::Window dialog = OpenPreferences(*x_, next, main, c.passwordAfter);
    EXPECT_NE(dialog, 0UL) << "the next start does not open the preferences to the saved password";
    if (c.passwordAfter.isEmpty()) EXPECT_EQ(x_->FindViewable(QStringLiteral("Password"), next->processId()), 0UL);
    if (dialog) x_->RequestClose(dialog);
    x_->RequestClose(main);
    ExpectCleanExit(next);
  }
}

// The help page opens from a copy of the program in any folder: ":" and
// "#" in a folder's name are ordinary characters here.
TEST_F(EndToEnd, HelpOpensThePageBesideTheProgramInAnyFolder) {
  const QString app = AppName("127.0.0.1");
  for (const char* folder : {"apps:8080", "C#", "My Apps"}) {
    SCOPED_TRACE(folder);
    const QDir dir(QDir(Path("bin")).filePath(QString::fromLatin1(folder)));
    ASSERT_TRUE(dir.mkpath(QStringLiteral(".")));
    const QString program = dir.filePath(app);
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUILLON_EXECUTABLE), program));
    ASSERT_TRUE(QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const QString page = dir.filePath(QStringLiteral("quillon.html"));
    ASSERT_TRUE(QFile::copy(QFileInfo(QStringLiteral(QUILLON_EXECUTABLE)).dir().filePath(QStringLiteral("quillon.html")), page));
    QFile::remove(Path("browser.log"));

    const auto [run, main] = StartProgramShown(program, app, Page::NotAwaited);
    ASSERT_NE(main, 0UL);
    ChooseHelp(main);
    EXPECT_TRUE(WaitUntil([&] { return !Opened().isEmpty(); }, 15000)) << "nothing was handed to the browser";
    // The system's opener hands a local file on by its path or its address.
    const QString opened = Opened().value(0);
    const QString file = opened.startsWith(QLatin1Char('/')) ? opened : QUrl(opened).toLocalFile();
    EXPECT_TRUE(QFileInfo(file).isFile() && QFileInfo(file).canonicalFilePath() == QFileInfo(page).canonicalFilePath())
        << "the browser was given " << qPrintable(opened);
    x_->RequestClose(main);
    ExpectCleanExit(run);
  }
}

}  // namespace
}  // namespace e2e
