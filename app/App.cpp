#include "app/App.h"

#include "app/AppName.h"
#include "app/UpdateCheck.h"
#include "desktop/Files.h"
#include "desktop/HTTPSocket.h"
#include "desktop/HTMLViewer.h"
#include "desktop/Menus.h"
#include "desktop/SingleInstance.h"
#include "desktop/Services.h"
#include "desktop/Window.h"
#include "dialogs/Message.h"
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

  // One process per application name: two on one web profile and one
  // preferences file lose each other's data. A second start brings the
  // running main window to the front and ends, leaving everything to it.
  // The user started the program to see the site: a main window closed
  // while a dialog stayed open is built again, as at start.
  auto* instance = new desktop::SingleInstance(this);
  instance->SetActivationHandler([this] {
    if (!Quitting()) Window1().BringToFront();
  });
  if (!instance->Claim(theApp.toLower())) {
    QuitWithoutClose();
    return;
  }

  Preferences(QStringLiteral("R"));

  Window1().Show();

  // The update check: is there a newer version than this one? Every
  // failure is silent.
  socket.Yield = true;
  const QString reply = socket.Get(VersionFileAddress(), 5);
  socket.Close();
  // While the request waited, the user may have closed the main window or
  // the application may have been asked to end: then nobody is asked.
  if (Quitting() || !GetImplicitWindow(QString::fromLatin1(Window1::kFullClassName))) return;
  const QString version = NewerVersionIn(reply, ShortVersion);
  if (version.isEmpty()) return;
  Message().StaticText1()->SetText(QStringLiteral("A new version (v") + version +
                                   QStringLiteral(") is available. Would like to go to the download page?"));
  Message().PushButton2()->SetVisible(true);
  Message().PushButton2()->SetEnabled(true);
  Message().ShowModal();
  if (msgOK == 1) desktop::ShowURL(DownloadPageAddress());
}

void App::Event_Close() { Preferences(QStringLiteral("W")); }

// The session may end without a further event: the preferences are stored
// now, and again when the application really ends.
void App::Event_SessionEnding() { Preferences(QStringLiteral("W")); }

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
