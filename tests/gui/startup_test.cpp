#include "gui_support.h"

#include "desktop/HTMLViewer.h"
#include "desktop/Menus.h"
#include "dialogs/Splash.h"
#include "mainwindow/MenuBar1.h"

#include <QFile>
#include <QTimer>

namespace {

// Records what holds when the open handler runs, and closes the main window
// once the event loop has gone on past the default-window opener.
class ProbeApp : public App {
 public:
  bool menuBarSet = false;
  int windowsBeforeOpen = -1;
  QStringList boundBeforeOpen;
  class Window1* mainWindow = nullptr;
  bool mainWindowShown = false;
  int windowsAfterOpener = -1;
  class Window1* windowAfterOpener = nullptr;
  bool closeRan = false;

  void Event_Open() override {
    menuBarSet = MenuBar() == &MenuBar1();
    windowsBeforeOpen = WindowCount();
    for (const char* name : {"EditAboutQuillon", "HelpHelp", "ToolsBlockpopupwindows", "FileClose", "menuPrefs"})
      if (HasMenuHandler(QString::fromLatin1(name))) boundBeforeOpen << QString::fromLatin1(name);
    App::Event_Open();
    mainWindow = &Window1();
    mainWindowShown = mainWindow->Visible();
    QTimer::singleShot(0, this, [this] {
      windowsAfterOpener = WindowCount();
      windowAfterOpener = &Window1();
      windowAfterOpener->Close();
    });
  }
  void Event_Close() override {
    closeRan = true;
    App::Event_Close();
  }
};

TEST_F(ProgramTest, StartsInOrderAndQuitsWhenTheMainWindowCloses) {
  ProjectStartup([] { return new ProbeApp; });
  auto& app = static_cast<ProbeApp&>(App());

  // Before the event loop: version data, the shared menu bar, no window.
  EXPECT_EQ(&App(), &app);
  EXPECT_EQ(app.ShortVersion, "3.5");
  EXPECT_EQ(app.LongVersion, "3.5");
  EXPECT_EQ(app.StageCode, 3);
  EXPECT_EQ(app.MajorVersion, 3);
  EXPECT_EQ(app.MinorVersion, 5);
  EXPECT_EQ(app.MenuBar(), &MenuBar1());
  EXPECT_EQ(app.WindowCount(), 0);

  const int code = app.Run(DefaultWindowOpener);

  EXPECT_EQ(code, 0);
  EXPECT_TRUE(app.menuBarSet);
  EXPECT_EQ(app.windowsBeforeOpen, 0) << "the main window is built by the open handler, not before";
  EXPECT_EQ(app.boundBeforeOpen,
            QStringList({"EditAboutQuillon", "HelpHelp", "ToolsBlockpopupwindows", "FileClose", "menuPrefs"}));
  EXPECT_TRUE(app.mainWindowShown);
  EXPECT_EQ(app.windowsAfterOpener, 1) << "the default-window opener must not build a second main window";
  EXPECT_EQ(app.windowAfterOpener, app.mainWindow);
  EXPECT_TRUE(app.closeRan);
  EXPECT_EQ(app.WindowCount(), 0);

  // The application name comes from this executable's file name, and the
  // close handler wrote its preferences file.
  EXPECT_EQ(app.theApp, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
  EXPECT_EQ(app.theURL, app.theApp);
  QFile file(prefsFolder.filePath("qlon_" + app.theApp.toLower() + ".ini"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("# Quillon prefs\nwin:0:45:960:640\n"));
}

// A menu handler that throws once the main window is up.
class ThrowingApp : public App {
 public:
  desktop::MenuItem item;
  bool quittingAfterThrow = false;
  void Event_Open() override {
    _AddMenuHandler("Boom", []() -> bool { throw desktop::NilObjectError("nothing there"); });
    item.SetName("Boom");
    App::Event_Open();
    QTimer::singleShot(0, this, [this] {
      item.Trigger();
      quittingAfterThrow = Quitting();
    });
  }
};

TEST_F(ProgramTest, AnUnhandledExceptionIsReportedAndQuitsNormally) {
  ProjectStartup([] { return new ThrowingApp; });
  auto& app = static_cast<ThrowingApp&>(App());

  const int code = app.Run(DefaultWindowOpener);

  EXPECT_EQ(code, 0);
  EXPECT_TRUE(app.quittingAfterThrow);
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].contains("nothing there")) << messages[0].toStdString();
  // The close handler still ran: the preferences were written.
  EXPECT_TRUE(QFile::exists(prefsFolder.filePath("qlon_" + app.theApp.toLower() + ".ini")));
}

// The version the program reports, shows in its about box and compares
// with the server's is the project's version.
TEST_F(ProgramTest, VersionDataAndTheAboutBoxCarryTheProjectVersion) {
  const QStringList parts = QStringLiteral(QUILLON_PROJECT_VERSION).split('.');
  ASSERT_EQ(parts.size(), 4);
  class App& app = Start();
  EXPECT_EQ(app.MajorVersion, parts[0].toInt());
  EXPECT_EQ(app.MinorVersion, parts[1].toInt());
  EXPECT_EQ(app.BugVersion, parts[2].toInt());
  EXPECT_EQ(app.NonReleaseVersion, parts[3].toInt());
  const QString shortVersion = parts[0] + '.' + parts[1];
  EXPECT_EQ(app.ShortVersion, shortVersion);
  EXPECT_EQ(app.LongVersion, shortVersion);
  EXPECT_TRUE(app.PackageInfo.startsWith(shortVersion + '\n')) << app.PackageInfo.toStdString();

  const QStringList about = Splash().StaticText1()->Text().split(QStringLiteral("\r\n"));
  ASSERT_EQ(about.size(), 4);
  EXPECT_EQ(about[0], "Quillon");
  EXPECT_EQ(about[1], 'v' + shortVersion);
  EXPECT_EQ(about[2], "");
  EXPECT_EQ(about[3], app.PackageInfo.section('\n', 1).remove(QStringLiteral(". All rights reserved.")))
      << "the about box names the maker as the package information does";
}

}  // namespace
