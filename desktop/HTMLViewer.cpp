#include "desktop/HTMLViewer.h"

#include "desktop/Services.h"
#include "desktop/Window.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMap>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace desktop {

namespace {

class ViewerPage;

// A plain window for a pop-up that a page opens with window features (a
// sign-in pop-up): it shows the new page, which keeps its opener.
class PopupWindow : public Window {
 public:
  static constexpr const char* kFullClassName = "desktop.PopupWindow";
  PopupWindow();
  QWebEngineView* view = nullptr;

 protected:
  void Layout() override {
    ApplyDesignTimeProperties({{"Width", 600},
                               {"Height", 500},
                               {"Type", Window::kFloating},
                               {"Title", QString()},
                               {"Visible", true}});
  }
  void CreateControls() override;
};

// Hands the address of a page that asks for a new tab or window to the
// default browser, then goes away.
class HandoffPage : public QWebEnginePage {
 public:
  HandoffPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
    if (isMainFrame && !handedOff_ && url.scheme() != QLatin1String("about")) {
      handedOff_ = true;
      ShowURL(url.toString());
      deleteLater();
    }
    return false;
  }

 private:
  bool handedOff_ = false;
};

class ViewerPage : public QWebEnginePage {
 public:
  ViewerPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

 protected:
  QWebEnginePage* createWindow(WebWindowType type) override;
};

QWebEnginePage* ViewerPage::createWindow(WebWindowType type) {
  if (type == WebBrowserWindow || type == WebDialog) {
    QWebEnginePage* page = nullptr;
    Guard([&] {
      auto* popup = new PopupWindow;
      popup->Constructor();
      page = popup->view->page();
    });
    return page;
  }
  return new HandoffPage(profile(), this);
}

PopupWindow::PopupWindow() : Window(QString::fromLatin1(kFullClassName)) {}

void PopupWindow::CreateControls() {
  auto* viewer = __New<HTMLViewer>();
  _AddControl(QStringLiteral("view"), viewer);
  viewer->ApplyDesignTimeProperties({{"Left", 0},
                                     {"Top", 0},
                                     {"Width", 600},
                                     {"Height", 500},
                                     {"LockRight", true},
                                     {"LockBottom", true}});
  view = viewer->View();
  connect(view, &QWebEngineView::titleChanged, this, [this](const QString& title) { SetTitle(title); });
  connect(view->page(), &QWebEnginePage::windowCloseRequested, this, [this] { Close(); });
}

}  // namespace

HTMLViewer::HTMLViewer(Window* owner)
    : RectControl(owner, new QWebEngineView), view_(static_cast<QWebEngineView*>(Widget())) {
  view_->setPage(new ViewerPage(SiteProfile(), view_));
  view_->setFocusPolicy(Qt::StrongFocus);
}

QString HTMLViewer::StorageName(const QString& key) {
  QString name = QString::fromLatin1(QUrl::toPercentEncoding(key.toLower()));
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) name.prepend(QLatin1Char('_'));
  return name;
}

QWebEngineProfile* HTMLViewer::SiteProfile() {
  static QMap<QString, QWebEngineProfile*> profiles;
  Application* app = Application::Instance();
  const QString key = app ? app->SiteDataKey() : QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  const QString storage = StorageName(key);
  QWebEngineProfile*& profile = profiles[storage];
  if (!profile) {
    profile = new QWebEngineProfile(storage, QCoreApplication::instance());
    profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
  }
  return profile;
}

static bool g_blocked = false;
void HTMLViewer::SetNewWindowsBlocked(bool blocked) { g_blocked = blocked; }

QUrl HTMLViewer::AddressToUrl(const QString& address) {
  const QString text = address.trimmed();
  if (text.isEmpty()) return QUrl(QStringLiteral("about:blank"));
  return QUrl::fromUserInput(text);
}

void HTMLViewer::LoadURL(const QString& address) {
  requested_ = address;
  view_->load(AddressToUrl(address));
}

bool HTMLViewer::_EditCut_Action() {
  view_->page()->triggerAction(QWebEnginePage::Cut);
  return true;
}

bool HTMLViewer::_EditCopy_Action() {
  view_->page()->triggerAction(QWebEnginePage::Copy);
  return true;
}

bool HTMLViewer::_EditPaste_Action() {
  view_->page()->triggerAction(QWebEnginePage::Paste);
  return true;
}

bool HTMLViewer::_EditSelectAll_Action() {
  view_->page()->triggerAction(QWebEnginePage::SelectAll);
  return true;
}

bool HTMLViewer::SetOwnProperty(const QString& name, const QVariant&) {
  // Renderer: the engine is always the embedded Chromium one here.
  return name == QLatin1String("Renderer");
}

}  // namespace desktop
