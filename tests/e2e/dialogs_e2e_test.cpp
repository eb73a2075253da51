// The real program under Xvfb, driven from the keyboard: the preferences
// dialog and its password prompt, and the help page of an installed copy.
#include "e2e_support.h"

#include <X11/keysym.h>

namespace e2e {
namespace {

// An address and a password set through the dialog are shown at once, kept
// in the file, used at the next start, and the password then guards the
// preferences.
TEST_F(EndToEnd, PreferencesSetThroughTheDialogHoldAfterARestart) {
  const QString app = AppName("127.0.0.1");
  const QString address = QStringLiteral("http://%1/Second?Q=1").arg(app);
  const auto [run, main] = StartShown(app, Page::Required);
  ASSERT_NE(main, 0UL);

  x_->Key(main, XK_comma, ControlMask);  // Edit > Preferences...
  const ::Window prefs = WaitForTitle(*x_, run, QStringLiteral("Preferences"));
  ASSERT_NE(prefs, 0UL) << "no preferences dialog";
  // The address field has the focus: replace its text, then Tab past the
  // two buttons to the password field, and Enter saves.
  x_->Key(prefs, XK_a, ControlMask);
  x_->Type(prefs, address);
  for (int i = 0; i < 3; ++i) x_->Key(prefs, XK_Tab);
  x_->Type(prefs, QStringLiteral("Pw1"));
  x_->Key(prefs, XK_Return);

  EXPECT_NE(WaitForTitle(*x_, run, address), 0UL) << "the main window does not show the new address";
  EXPECT_TRUE(WaitUntil([&] { return server_.Received(QStringLiteral("GET"), QStringLiteral("/Second?Q=1")); }, 30000))
      << qPrintable(server_.Requests().join(QLatin1Char('\n')));
  EXPECT_EQ(x_->FindViewable(QStringLiteral("Preferences"), run->processId()), 0UL) << "Save closes the dialog";
  const QStringList saved = ReadLines(PrefsFile(app));
  EXPECT_TRUE(saved.contains(address + QLatin1Char('\t') + app + QLatin1Char(';'))) << qPrintable(saved.join('|'));
  EXPECT_TRUE(saved.contains(QStringLiteral("Pw1\t") + app + QStringLiteral(":password"))) << qPrintable(saved.join('|'));
  x_->RequestClose(main);
  ExpectCleanExit(run);

  // Next start: the saved address, and a prompt before the preferences.
  const int requestsBefore = server_.Requests().size();
  const auto [next, again] = StartShown(app, Page::NotAwaited, address);
  ASSERT_NE(again, 0UL);
  EXPECT_TRUE(WaitUntil([&] { return server_.Requests().size() > requestsBefore; }, 30000));
  EXPECT_TRUE(server_.Requests().mid(requestsBefore).join(' ').contains(QStringLiteral("/Second?Q=1")));

  x_->Key(again, XK_comma, ControlMask);
  const ::Window prompt = WaitForTitle(*x_, next, QStringLiteral("Password"));
  ASSERT_NE(prompt, 0UL) << "no password prompt";
  EXPECT_EQ(x_->FindViewable(QStringLiteral("Preferences"), next->processId()), 0UL);
  x_->Type(prompt, QStringLiteral("Pw1"));
  x_->Key(prompt, XK_Return);
  const ::Window opened = WaitForTitle(*x_, next, QStringLiteral("Preferences"));
  EXPECT_NE(opened, 0UL) << "the right password does not open the preferences";
  if (opened) x_->RequestClose(opened);
  x_->RequestClose(again);
  ExpectCleanExit(next);
}

// The main window closed while the preferences stay open: a changed Save
// brings it back, showing the new address where it was, and the program
// runs on; Cancel then ends the program, as closing the last window does.
TEST_F(EndToEnd, SaveAfterTheMainWindowWasClosedBringsItBack) {
  ASSERT_NE(UsePrivateDisplay(QSize(1280, 1024), true), nullptr) << "no display with a window manager";
  const QString app = AppName("127.0.0.1");
  const QString address = QStringLiteral("http://%1/Back").arg(app);
  ASSERT_TRUE(WriteText(PrefsFile(app), (kHeader + QStringLiteral("\nwin:40:90:800:500\n")).toUtf8()));
  const auto [run, main] = StartShown(app, Page::Required);
  ASSERT_NE(main, 0UL);
  const auto before = x_->GeometryOf(main);
  ASSERT_TRUE(before);

  x_->Key(main, XK_comma, ControlMask);  // Edit > Preferences...
  ::Window prefs = WaitForTitle(*x_, run, QStringLiteral("Preferences"));
  ASSERT_NE(prefs, 0UL) << "no preferences dialog";
  x_->RequestClose(main);
  ASSERT_TRUE(WaitUntil([&] { return x_->FindViewable(app, run->processId()) == 0; }, 15000))
      << "the main window did not close";
  WaitUntil([] { return false; }, 500);
  ASSERT_EQ(run->state(), QProcess::Running) << "the open dialog did not keep the program running";

  x_->Key(prefs, XK_a, ControlMask);
  x_->Type(prefs, address);
  x_->Key(prefs, XK_Return);  // Save
  const ::Window back = WaitForTitle(*x_, run, address);
  ASSERT_NE(back, 0UL) << "no main window came back"
                       << (run->state() == QProcess::NotRunning ? " (the program ended)" : "");
  EXPECT_TRUE(WaitUntil([&] { return server_.Received(QStringLiteral("GET"), QStringLiteral("/Back")); }, 30000))
      << "the new address was not loaded";
  const auto after = x_->GeometryOf(back);
  ASSERT_TRUE(after);
  EXPECT_EQ(QRect(after->x, after->y, after->width, after->height),
            QRect(before->x, before->y, before->width, before->height))
      << "the main window came back elsewhere";
  EXPECT_TRUE(ReadLines(PrefsFile(app)).contains(address + QLatin1Char('\t') + app + QLatin1Char(';')));

  // Once more without the main window; Cancel ends the program.
  x_->Key(back, XK_comma, ControlMask);
  prefs = WaitForTitle(*x_, run, QStringLiteral("Preferences"));
  ASSERT_NE(prefs, 0UL) << "no preferences dialog the second time";
  x_->RequestClose(back);
  ASSERT_TRUE(WaitUntil([&] { return x_->FindViewable(address, run->processId()) == 0; }, 15000));
  x_->Key(prefs, XK_Tab);  // from the address field to Save, then to Cancel
  x_->Key(prefs, XK_Tab);
  x_->Key(prefs, XK_Return);
  ExpectCleanExit(run);
  EXPECT_TRUE(ReadLines(PrefsFile(app)).contains(address + QLatin1Char('\t') + app + QLatin1Char(';')));
}

// `cmake --install` makes a runnable program: run from its install folder
// (from another current folder), it finds its pictures and hands the help
// page beside it to the default browser.
TEST_F(EndToEnd, TheInstalledProgramHandsItsHelpPageToTheBrowser) {
  QProcess install;
  install.setProcessChannelMode(QProcess::MergedChannels);
  install.start(QStringLiteral(QUILLON_CMAKE_COMMAND),
                {QStringLiteral("--install"), QStringLiteral(QUILLON_BUILD_DIR), QStringLiteral("--prefix"),
                 Path("installed")});
  ASSERT_TRUE(install.waitForFinished(120000));
  ASSERT_EQ(install.exitCode(), 0) << install.readAll().constData();
  const QDir bin(Path("installed/bin"));
  for (const char* file : {"Quillon", "quillon.html", "qlon152.png", "qlon152@2x.png", "qlon152@3x.png",
                           "qlon064.png", "qlon064@2x.png", "qlon064@3x.png"})
    EXPECT_TRUE(bin.exists(QString::fromLatin1(file))) << file;

  // The installed copy shows a page of the test server.
  ASSERT_TRUE(WriteText(PrefsFile(QStringLiteral("Quillon")),
                        "# Quillon prefs\nhttp://" + AppName("127.0.0.1").toUtf8() + "/\tQuillon;\n"));
  const QString title = QStringLiteral("http://%1/").arg(AppName("127.0.0.1"));
  const auto [run, main] = StartProgramShown(bin.filePath(QStringLiteral("Quillon")), title, Page::Required);
  ASSERT_NE(main, 0UL);

  ChooseHelp(main);
  EXPECT_TRUE(WaitUntil([&] { return !Opened().isEmpty(); }, 15000)) << "nothing was handed to the browser";
  // The system's opener hands a local file to the browser by its path.
  const QString page = bin.filePath(QStringLiteral("quillon.html"));
  EXPECT_TRUE(Opened().value(0) == page || Opened().value(0) == QStringLiteral("file://") + page)
      << qPrintable(Opened().value(0));
  x_->RequestClose(main);
  ExpectCleanExit(run);
}

}  // namespace
}  // namespace e2e
