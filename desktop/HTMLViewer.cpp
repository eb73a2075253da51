#include "desktop/HTMLViewer.h"

#include "desktop/Downloads.h"
#include "desktop/Services.h"
#include "desktop/Window.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineQuotaRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace desktop {

namespace {

bool g_newWindowsBlocked = false;

// The pages' questions on the screen, in the order they were shown, and how
// many of them ask whether to leave a page.
std::vector<QPointer<QWidget>>& ShownQuestions() {
  static std::vector<QPointer<QWidget>> shown;
  return shown;
}
int g_leaveQuestions = 0;

// What waits for no question whether to leave a page to be on the screen.
std::vector<std::pair<QPointer<QObject>, std::function<void()>>>& WaitingForNoLeaveQuestion() {
  static std::vector<std::pair<QPointer<QObject>, std::function<void()>>> waiting;
  return waiting;
}

void RunWaitingForNoLeaveQuestion() {
  auto waiting = std::move(WaitingForNoLeaveQuestion());
  WaitingForNoLeaveQuestion().clear();
  for (auto& [context, then] : waiting) {
    if (!context) continue;
    // A question asked meanwhile holds the rest.
    if (g_leaveQuestions > 0) WaitingForNoLeaveQuestion().emplace_back(context, std::move(then));
    else then();
  }
}

std::function<void(HTMLViewer*, const QString&)>& LoadHook() {
  static std::function<void(HTMLViewer*, const QString&)> hook;
  return hook;
}

// A plain window for a pop-up that a page opens with window features (a
// sign-in pop-up): it shows the new page, which keeps its opener. It closes
// with the window of its opener (its page agreeing, as for any close), and
// as the last window it ends the program.
class PopupWindow : public Window {
 public:
  static constexpr const char* kFullClassName = "desktop.PopupWindow";
  // `size` is what the page asked for; a default one when it asked for
  // none, and never so small that the page cannot be seen.
  PopupWindow(Window* opener, QSize size);
  QWebEngineView* view = nullptr;

 protected:
  void Layout() override {
    ApplyDesignTimeProperties({{"Type", Window::kFloating}, {"Title", QString()}, {"Visible", true}});
    // The page's size is in pixels, whatever the desktop's font: the page
    // lays itself out for it.
    SetWidth(size_.width());
    SetHeight(size_.height());
  }
  void CreateControls() override;

 private:
  QSize size_;
};

// Only web addresses go to the default browser: a page must not be able to
// start whatever program the system keeps for some other scheme.
void HandToBrowser(const QUrl& url) {
  if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) ShowURL(url.toString());
}

// Hands the address of a page that asks for a new tab or window to the
// default browser once it navigates, then goes away: for a new window whose
// address is not known yet (opened blank, then sent somewhere by script).
class HandoffPage : public QWebEnginePage {
 public:
  HandoffPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
    if (isMainFrame && !handedOff_ && url.scheme() != QLatin1String("about")) {
      handedOff_ = true;
      HandToBrowser(url);
      deleteLater();
    }
    return false;
  }

 private:
  bool handedOff_ = false;
};

// A page's alert, confirm or prompt, or the question whether to leave a page
// with unsaved work. The page's text is shown as plain text, never as markup,
// and the title names the site that asks.
class PageDialog : public QDialog {
 public:
  enum class Kind { Alert, Confirm, Prompt, Leave };
  PageDialog(QWidget* parent, Kind kind, const QUrl& origin, const QString& text, const QString& value)
      : QDialog(parent, Qt::Dialog) {
    setWindowModality(Qt::NonModal);
    const QString site = origin.host().isEmpty() ? QStringLiteral("This page")
                         : origin.port() < 0    ? origin.host()
                                                : QStringLiteral("%1:%2").arg(origin.host()).arg(origin.port());
    setWindowTitle(kind == Kind::Leave ? QStringLiteral("Leave page?") : QStringLiteral("%1 says").arg(site));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(this);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(kind == Kind::Leave ? QStringLiteral("Changes you made may not be saved.") : text);
    layout->addWidget(label);
    if (kind == Kind::Prompt) {
      field_ = new QLineEdit(value, this);
      layout->addWidget(field_);
    }
    auto* buttons = new QDialogButtonBox(this);
    if (kind == Kind::Leave) {
      // Enter leaves; the close box and Escape stay.
      leave_ = buttons->addButton(QStringLiteral("Leave"), QDialogButtonBox::AcceptRole);
      buttons->addButton(QStringLiteral("Stay"), QDialogButtonBox::RejectRole);
      leave_->setDefault(true);
      // A question of one line, in a window of its size.
      label->setWordWrap(false);
      layout->setSizeConstraint(QLayout::SetFixedSize);
    } else {
      buttons->setStandardButtons(kind == Kind::Alert ? QDialogButtonBox::Ok
                                                      : QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
  }
  QString Value() const { return field_ ? field_->text() : QString(); }
  void FocusAnswer() {
    if (leave_) leave_->setFocus(Qt::OtherFocusReason);
  }

 private:
  QLineEdit* field_ = nullptr;
  QPushButton* leave_ = nullptr;
};

// The program offers a page none of the powers that a browser asks its user
// for: notifications, the location, camera, microphone and screen, the
// pointer, files, protocol handlers, more storage. Every such request is
// refused at once, as after the user's "Block"; unanswered, the page would
// wait for ever.
void RefusePermissions(QWebEnginePage* page) {
  QObject::connect(page, &QWebEnginePage::featurePermissionRequested, page,
                   [page](const QUrl& origin, QWebEnginePage::Feature feature) {
                     page->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                   });
  QObject::connect(page, &QWebEnginePage::fileSystemAccessRequested, page,
                   [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
  QObject::connect(page, &QWebEnginePage::registerProtocolHandlerRequested, page,
                   [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
  QObject::connect(page, &QWebEnginePage::quotaRequested, page, [](QWebEngineQuotaRequest request) { request.reject(); });
}

class ViewerPage : public QWebEnginePage {
 public:
  ViewerPage(QWebEngineProfile* profile, Window* owner, QObject* parent)
      : QWebEnginePage(profile, parent), owner_(owner) {
    RefusePermissions(this);
    connect(this, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest& request) { OpenNewWindow(request); });
    connect(this, &QWebEnginePage::windowCloseRequested, this, [this] { AnswerClose(true); });
  }

  void AskToClose(std::function<void(bool)> answer) {
    closeAnswer_ = std::move(answer);
    triggerAction(QWebEnginePage::RequestClose);
  }
  bool PageDialogShown() const { return pageDialogs_ > 0; }

  static QString UnloadQuestion() {
    return QCoreApplication::translate(
        "QWebEnginePage", "Are you sure you want to leave this page? Changes that you made may not be saved.");
  }

 protected:
  void javaScriptAlert(const QUrl& origin, const QString& text) override {
    Ask(PageDialog::Kind::Alert, origin, text, QString(), nullptr);
  }
  bool javaScriptConfirm(const QUrl& origin, const QString& text) override {
    // The engine puts its question before leaving a page with a beforeunload
    // handler as a confirm with a text of its own.
    if (text == UnloadQuestion()) return AskToLeave(origin);
    return Ask(PageDialog::Kind::Confirm, origin, text, QString(), nullptr);
  }
  bool javaScriptPrompt(const QUrl& origin, const QString& text, const QString& value, QString* result) override {
    return Ask(PageDialog::Kind::Prompt, origin, text, value, result);
  }

 private:
  void OpenNewWindow(QWebEngineNewWindowRequest& request);
  bool Ask(PageDialog::Kind kind, const QUrl& origin, const QString& text, const QString& value, QString* result);
  bool AskToLeave(const QUrl& origin);
  void AnswerClose(bool leave) {
    if (!closeAnswer_) return;
    const auto answer = std::move(closeAnswer_);
    closeAnswer_ = nullptr;
    answer(leave);
  }

  QPointer<Window> owner_;
  std::function<void(bool)> closeAnswer_;
  int pageDialogs_ = 0;
};

void ViewerPage::OpenNewWindow(QWebEngineNewWindowRequest& request) {
  // What is not opened is refused: the page's new window is discarded.
  // A page cannot open windows on its own (on load, from a timer): only a
  // request that comes from the user's click or key opens anything.
  if (g_newWindowsBlocked || !request.isUserInitiated() || !owner_ || !owner_->IsOpen()) return;
  if (request.destination() == QWebEngineNewWindowRequest::InNewDialog) {
    Guard([&] {
      auto* popup = new PopupWindow(owner_, request.requestedGeometry().size());
      popup->Constructor();
      if (popup->IsOpen()) request.openIn(popup->view->page());
    });
    return;
  }
  // A new tab or window (a target=_blank link, Shift+click, a middle click,
  // window.open without features) belongs to the default browser.
  const QUrl url = request.requestedUrl();
  if (url.isEmpty() || url.scheme() == QLatin1String("about")) request.openIn(new HandoffPage(profile(), this));
  else HandToBrowser(url);
}

bool ViewerPage::Ask(PageDialog::Kind kind, const QUrl& origin, const QString& text, const QString& value,
                     QString* result) {
  // The dialog holds neither its window nor the application, as a modal box
  // would: a close request (the close box, Close Window) still closes the
  // window, which ends the wait with the page's request refused. A page that
  // asks in a loop can therefore always be closed.
  if (!owner_ || !owner_->IsOpen()) return false;
  QPointer<ViewerPage> self(this);
  QPointer<Window> owner(owner_);
  QPointer<PageDialog> dialog(new PageDialog(owner_, kind, origin, text, value));
  QEventLoop wait;
  connect(dialog, &QDialog::finished, &wait, &QEventLoop::quit);
  connect(owner_, &Window::closed, &wait, &QEventLoop::quit);
  connect(this, &QObject::destroyed, &wait, &QEventLoop::quit);
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
  dialog->FocusAnswer();
  const bool leaveQuestion = kind == PageDialog::Kind::Leave;
  if (leaveQuestion) ++g_leaveQuestions;
  else ++pageDialogs_;
  QWidget* const shown = dialog;
  ShownQuestions().push_back(shown);
  wait.exec();
  std::erase_if(ShownQuestions(), [shown](const QPointer<QWidget>& q) { return !q || q == shown; });
  if (leaveQuestion) {
    // Whatever waits for the answer goes on once the engine has it.
    if (--g_leaveQuestions == 0) QTimer::singleShot(0, QCoreApplication::instance(), RunWaitingForNoLeaveQuestion);
  } else if (self) {
    --pageDialogs_;
  }
  bool accepted = false;
  if (dialog) {
    accepted = dialog->result() == QDialog::Accepted && self && owner && owner->IsOpen();
    if (accepted && result) *result = dialog->Value();
    dialog->hide();
    dialog->deleteLater();
  }
  return accepted;
}

bool ViewerPage::AskToLeave(const QUrl& origin) {
  QPointer<ViewerPage> self(this);
  // The question is the close's when the close waits for it; one that was
  // on the screen before (a link followed) is not, and the engine asks
  // again for the close after it.
  const bool forClose = static_cast<bool>(closeAnswer_);
  const bool leave = Ask(PageDialog::Kind::Leave, origin, QString(), QString(), nullptr);
  // Leaving, the engine goes on and the page asks for its window to close;
  // staying, nothing more comes from it.
  if (self && forClose && !leave) AnswerClose(false);
  return leave;
}

PopupWindow::PopupWindow(Window* opener, QSize size)
    : Window(QString::fromLatin1(kFullClassName)),
      size_(size.width() > 0 && size.height() > 0 ? size.expandedTo(QSize(200, 150)) : QSize(600, 500)) {
  connect(opener, &Window::closed, this, [this] { Close(); });
}

void PopupWindow::CreateControls() {
  auto* viewer = __New<HTMLViewer>();
  _AddControl(QStringLiteral("view"), viewer);
  viewer->ApplyDesignTimeProperties({{"LockRight", true}, {"LockBottom", true}});
  viewer->SetBounds(QRect(QPoint(0, 0), ContentSize()));
  view = viewer->View();
  connect(view, &QWebEngineView::titleChanged, this, [this](const QString& title) { SetTitle(title); });
  connect(view->page(), &QWebEnginePage::windowCloseRequested, this, [this] { Close(); });
}

}  // namespace

void HTMLViewer::SetNewWindowsBlocked(bool blocked) { g_newWindowsBlocked = blocked; }

bool HTMLViewer::NewWindowsBlocked() { return g_newWindowsBlocked; }

void HTMLViewer::AskToClose(std::function<void(bool)> answer) {
  if (auto* page = dynamic_cast<ViewerPage*>(view_->page())) page->AskToClose(std::move(answer));
  else answer(true);
}

bool HTMLViewer::LeaveQuestionShown() { return g_leaveQuestions > 0; }

void HTMLViewer::WhenNoLeaveQuestion(QObject* context, std::function<void()> then) {
  if (g_leaveQuestions == 0) then();
  else WaitingForNoLeaveQuestion().emplace_back(context, std::move(then));
}

QWidget* HTMLViewer::ShownQuestion() {
  for (auto it = ShownQuestions().rbegin(); it != ShownQuestions().rend(); ++it)
    if (*it && (*it)->isVisible()) return *it;
  return nullptr;
}

bool HTMLViewer::PageDialogShown() const {
  auto* page = dynamic_cast<ViewerPage*>(view_->page());
  return page && page->PageDialogShown();
}

void HTMLViewer::ResetHooks() {
  g_newWindowsBlocked = false;
  LoadHook() = nullptr;
}

HTMLViewer::HTMLViewer(Window* owner)
    : RectControl(owner, new QWebEngineView), view_(static_cast<QWebEngineView*>(Widget())) {
  view_->setPage(new ViewerPage(SiteProfile(), owner, view_));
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
    // The engine refuses a script's new window that no click or key of the
    // user asked for before it makes anything of it.
    profile->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    Downloads::Attach(profile);
  }
  return profile;
}

QUrl HTMLViewer::AddressToUrl(const QString& address) {
  const QString text = address.trimmed();
  if (text.isEmpty()) return QUrl(QStringLiteral("about:blank"));
  return QUrl::fromUserInput(text);
}

void HTMLViewer::SetLoadHook(std::function<void(HTMLViewer*, const QString&)> hook) { LoadHook() = std::move(hook); }

void HTMLViewer::LoadURL(const QString& address) {
  requested_ = address;
  if (LoadHook()) LoadHook()(this, address);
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

bool HTMLViewer::MenuItemAvailable(const QString& itemName) const {
  if (!HasMenuHandler(itemName)) return false;
  // The engine keeps these actions in step with the page: Cut and Copy
  // while something is selected, Paste and Select All while the page has
  // the focus.
  const QWebEnginePage* page = view_->page();
  const auto engineAllows = [page](QWebEnginePage::WebAction action) { return page->action(action)->isEnabled(); };
  if (itemName == QLatin1String("EditCut")) return engineAllows(QWebEnginePage::Cut);
  if (itemName == QLatin1String("EditCopy")) return engineAllows(QWebEnginePage::Copy);
  if (itemName == QLatin1String("EditSelectAll")) return engineAllows(QWebEnginePage::SelectAll);
  if (itemName == QLatin1String("EditPaste")) {
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    return engineAllows(QWebEnginePage::Paste) && clip && !clip->formats().isEmpty();
  }
  // The page has no delete command of its own here.
  if (itemName == QLatin1String("EditClear")) return false;
  return true;
}

bool HTMLViewer::SetOwnProperty(const QString& name, const QVariant&) {
  // Renderer: the engine is always the embedded Chromium one here.
  return name == QLatin1String("Renderer");
}

}  // namespace desktop
