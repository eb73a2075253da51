#include "app/App.h"

#include "app/AppName.h"
#include "desktop/Files.h"
#include "desktop/HTTPSocket.h"
#include "desktop/HTMLViewer.h"
#include "desktop/Menus.h"
#include "desktop/Window.h"
#include "mainwindow/Window1.h"

App::App() {
  prefs = QStringList();
  wincoords = QVector<qint64>();
}

class App& App() {
  auto* app = dynamic_cast<class App*>(desktop::Application::Instance());
  if (!app) throw desktop::NilObjectError("no application object");
  return *app;
}

void App::Event_Open() {
  desktop::HTTPSocket socket;
  socket.Constructor();

  theApp = ApplicationNameFromPath(ExecutableFile().NativePath());
  theURL = theApp;

  Preferences(QStringLiteral("R"));

  Window1().Show();

  // TODO: the update check runs here, with `socket`.
}

void App::Event_Close() { Preferences(QStringLiteral("W")); }

QString App::SiteDataKey() const { return theApp.toLower(); }

void App::toonURL() {
  // The main window may have been closed while a dialog stayed open. The one
  // built now has shown the address already (its web view's open handler
  // runs this), so it is only shown: nobody could see or close it otherwise.
  if (!GetImplicitWindow(QString::fromLatin1(Window1::kFullClassName))) {
    Window1().Show();
    return;
  }
  Window1().SetTitle(theURL);
  Window1().URL()->LoadURL(theURL);
}

bool App::_EditAboutQuillon_Action() {
  // TODO: the about box.
  return false;
}

bool App::_HelpHelp_Action() {
  // TODO: the help page.
  return false;
}

bool App::_ToolsBlockpopupwindows_Action() {
  // TODO: the pop-up toggle.
  return false;
}

bool App::_FileClose_Action() {
  // TODO: closing the document window.
  return false;
}

bool App::_menuPrefs_Action() {
  // TODO: the preferences dialog behind the password prompt.
  return false;
}
