/*
 * Starts the program in a fixed order: ProgramStart records the invocation path, then, under
 * Guard, ProjectStartup builds the Qt application (once per process), the application object with
 * its version data and menu bar, and its menu handlers, before Run enters the event loop. The
 * application object and the Qt application live in file-scope pointers and are released in that
 * order. ResetProgramState clears this state, and the cached pictures, so that tests can start
 * again in the same process.
 */
#include "app/Startup.h"

#include "app/App.h"
#include "app/Version.h"
#include "desktop/Menus.h"
#include "desktop/ProcessState.h"
#include "desktop/Services.h"
#include "mainwindow/MenuBar1.h"
#include "mainwindow/Window1.h"

#include <QApplication>
#include <QDir>
#include <QIcon>

namespace {
std::unique_ptr<class App> g_app;
std::unique_ptr<QApplication> g_qt;
std::shared_ptr<desktop::Picture> g_qlon152;
std::shared_ptr<desktop::Picture> g_qlon064;

std::shared_ptr<desktop::Picture> CachedPicture(std::shared_ptr<desktop::Picture>& cache, const QString& base) {
  // Only a picture that was built is kept, so while the files cannot be opened each call tries
  // again.
  if (cache) return cache;
  cache = desktop::Picture::_OpenFilesFromApp(
      {base + QStringLiteral(".png"), base + QStringLiteral("@2x.png"), base + QStringLiteral("@3x.png")});
  return cache;
}
}  // namespace

void CreateApplicationObject(const std::function<class App*()>& make) {
  std::unique_ptr<class App> app(make ? make() : new class App);
  app->Constructor();
  app->_x_SetVersionData(version::kMajor, version::kMinor, version::kFix, version::kNonRelease, 3, version::kShort,
                         version::kShort,
                         version::kShort + QStringLiteral("\n") + version::kCopyright +
                             QStringLiteral(". All rights reserved."));
  app->_SanityCheckWDDM();
  app->SetMenuBar(&MenuBar1());
  // Registering makes this object the one App() finds, so RegisterMenuHandlers must run after it.
  app->Register();
  g_app = std::move(app);
}

void RegisterMenuHandlers() {
  class App& app = App();
  // The handlers hold the object by reference; they stay valid only until
  // ReleaseApplicationObject.
  app._AddMenuHandler(QStringLiteral("EditAboutQuillon"), [&app] { return app._EditAboutQuillon_Action(); });
  app._AddMenuHandler(QStringLiteral("HelpHelp"), [&app] { return app._HelpHelp_Action(); });
  app._AddMenuHandler(QStringLiteral("ToolsBlockpopupwindows"),
                      [&app] { return app._ToolsBlockpopupwindows_Action(); });
  app._AddMenuHandler(QStringLiteral("FileClose"), [&app] { return app._FileClose_Action(); });
  app._AddMenuHandler(QStringLiteral("menuPrefs"), [&app] { return app._menuPrefs_Action(); });
}

void ProjectStartup(const std::function<class App*()>& make) {
  desktop::Application::_SetSupportsHiDPI(true);
  desktop::Application::_EnableDarkModeSupport();
  // A later start in the same process, after ResetProgramState, reuses the existing Qt
  // application.
  if (!QCoreApplication::instance()) {
    desktop::Application::PrepareProcess();
    // The program reads no arguments of its own; Qt gets the web engine's.
    std::vector<char*>& argv = desktop::Application::ProcessArguments("Quillon");
    // The list ends with a null entry that argc leaves out (three arguments give 3); argc is
    // static because QApplication keeps a reference to it.
    static int argc = int(argv.size()) - 1;
    g_qt = std::make_unique<QApplication>(argc, argv.data());
    desktop::Application::SelectRenderer();
    QApplication::setApplicationName(QStringLiteral("Quillon"));
    QApplication::setWindowIcon(QIcon(QDir(desktop::Picture::ResourceFolder()).filePath(QStringLiteral("quillon.png"))));
  }
  CreateApplicationObject(make);
  RegisterMenuHandlers();
}

void DefaultWindowOpener() { (void)Window1(); }

void ReleaseApplicationObject() { g_app.reset(); }

int ProgramStart(char* argv0) {
  desktop::Application::SetInvocationPath(QString::fromLocal8Bit(argv0));
  // If the guarded block ends before Run returns, the exit code stays 1.
  int code = 1;
  desktop::Guard([&code] {
    ProjectStartup();
    code = App().Run(DefaultWindowOpener);
  });
  // The application object and its windows go while the Qt application still exists.
  ReleaseApplicationObject();
  g_qt.reset();
  return code;
}

std::shared_ptr<desktop::Picture> qlon152() { return CachedPicture(g_qlon152, QStringLiteral("qlon152")); }

std::shared_ptr<desktop::Picture> qlon064() { return CachedPicture(g_qlon064, QStringLiteral("qlon064")); }

void ResetProgramState() {
  ReleaseApplicationObject();
  // Windows the application object let go of are destroyed before the
  // menu bar they showed.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  g_qlon152.reset();
  g_qlon064.reset();
  ResetMenuBar1();
  desktop::ResetProcessState();
}
