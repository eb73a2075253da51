// The application's menu commands: the about box, the help page, the
// pop-up switch, Close Window and the preferences.
#include "app/App.h"

#include "desktop/Files.h"
#include "desktop/HTMLViewer.h"
#include "desktop/Services.h"
#include "desktop/Text.h"
#include "desktop/Window.h"
#include "dialogs/Splash.h"
#include "dialogs/passWin.h"
#include "dialogs/prefsWin.h"

#include <QUrl>

desktop::MenuItem* ToolsBlockpopupwindows() {
  desktop::MenuBar* bar = App().MenuBar();
  desktop::MenuItem* item = bar ? bar->_Lookup(QStringLiteral("ToolsBlockpopupwindows")) : nullptr;
  if (!item) throw desktop::NilObjectError("no menu item ToolsBlockpopupwindows");
  return item;
}

QString HelpAddress(const QString& nativePath) {
  QString path = nativePath;
  if (desktop::text::InStr(path, QStringLiteral(":\\")) == 2)
    return QStringLiteral("file:///") + path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  // Here ":" and "#" are ordinary characters of a folder's name: the path
  // becomes the address of that very file, escaped as an address must be.
  if (path.startsWith(QLatin1Char('/'))) return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
  return QStringLiteral("file://") + path.replace(QLatin1Char(':'), QLatin1Char('/'));
}

bool App::_EditAboutQuillon_Action() {
  Splash().Show();
  return true;
}

bool App::_HelpHelp_Action() {
  // The page is shipped beside the executable, where the build and the
  // installation put it.
  const desktop::FolderItem page = desktop::FolderItem::FromRelativeName(QStringLiteral("quillon.html"));
  desktop::ShowURL(HelpAddress(page.NativePath()));
  return true;
}

bool App::_ToolsBlockpopupwindows_Action() {
  if (ToolsBlockpopupwindows()->Checked()) {
    ToolsBlockpopupwindows()->SetChecked(false);
    wblock = false;
  } else {
    ToolsBlockpopupwindows()->SetChecked(true);
    wblock = true;
  }
  // A check mark that blocked nothing would tell the user a falsehood.
  desktop::HTMLViewer::SetNewWindowsBlocked(wblock);
  return true;
}

bool App::_FileClose_Action() {
  const int n = WindowCount();
  for (int i = 0; i < n; ++i) {
    desktop::Window* window = Window(i);
    if (window->Type() == desktop::Window::kDocument && window->Visible()) {
      window->Close();
      break;
    }
  }
  if (WindowCount() == 0) Quit(0);
  return true;
}

bool App::_menuPrefs_Action() {
  if (desktop::text::Equals(thePASS, QString())) {
    prefsWin().Show();
    return true;
  }
  passOK = false;
  passWin().ShowModal();
  if (passOK) prefsWin().Show();
  return true;
}
