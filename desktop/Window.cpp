#include "desktop/Window.h"

#include "desktop/Controls.h"
#include "desktop/HTMLViewer.h"
#include "desktop/Menus.h"
#include "desktop/ModalInput.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QRegion>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace desktop {

namespace {
bool ToBool(const QVariant& v) { return v.toBool(); }
qint64 ToInt(const QVariant& v) { return v.toLongLong(); }
}  // namespace

Window::Window(const QString& fullClassName) : fullClassName_(fullClassName) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  content_ = new QWidget(this);
  content_->setObjectName(QStringLiteral("content"));
  content_->installEventFilter(this);
  setCentralWidget(content_);
  resize(100, 100);
  UpdateFlags();
}

Window::~Window() {
  if (Application* app = Application::Instance()) app->RemoveWindow(this);
}

void Window::Constructor() {
  Application* app = Application::Instance();
  if (app) app->AddWindow(this);
  open_ = true;
  Layout();
  CreateControls();
  built_ = true;
  UpdateTabOrder();
  for (RectControl* control : controls_) {
    if (!open_) return;
    control->RaiseOpen();
  }
  if (!open_) return;
  Event_Open();
  if (open_ && designVisible_) Show();
}

void Window::ApplyDesignTimeProperties(const PropertyList& values) {
  for (const auto& [name, value] : values) {
    if (name == QLatin1String("Width")) SetWidth(qRound64(ToInt(value) * DesignScale().width()));
    else if (name == QLatin1String("Height")) SetHeight(qRound64(ToInt(value) * DesignScale().height()));
    else if (name == QLatin1String("Left")) SetLeft(ToInt(value));
    else if (name == QLatin1String("Top")) SetTop(ToInt(value));
    else if (name == QLatin1String("MinimumWidth")) minimum_.setWidth(int(ToInt(value)));
    else if (name == QLatin1String("MinimumHeight")) minimum_.setHeight(int(ToInt(value)));
    else if (name == QLatin1String("MaximumWidth")) maximum_.setWidth(int(ToInt(value)));
    else if (name == QLatin1String("MaximumHeight")) maximum_.setHeight(int(ToInt(value)));
    else if (name == QLatin1String("Type")) type_ = int(ToInt(value));
    else if (name == QLatin1String("Title")) SetTitle(value.toString());
    else if (name == QLatin1String("HasCloseButton")) hasClose_ = ToBool(value);
    else if (name == QLatin1String("HasMaximizeButton")) hasMaximize_ = ToBool(value);
    else if (name == QLatin1String("HasMinimizeButton")) hasMinimize_ = ToBool(value);
    else if (name == QLatin1String("Resizeable")) resizeable_ = ToBool(value);
    else if (name == QLatin1String("FullScreen")) fullScreen_ = ToBool(value);
    else if (name == QLatin1String("DefaultLocation")) defaultLocation_ = int(ToInt(value));
    else if (name == QLatin1String("Visible")) designVisible_ = ToBool(value);
    else if (name == QLatin1String("MenuBarVisible")) menuBarVisible_ = ToBool(value);
    else if (name == QLatin1String("HasBackgroundColor")) content_->setAutoFillBackground(ToBool(value));
    else if (name == QLatin1String("BackgroundColor")) {
      QPalette palette = content_->palette();
      palette.setColor(QPalette::Window, value.value<QColor>());
      content_->setPalette(palette);
    } else if (name == QLatin1String("HasFullScreenButton") || name == QLatin1String("Composite") ||
               name == QLatin1String("MacProcID") || name == QLatin1String("LiveResize")) {
      // Settings of other systems' window frames; nothing to do here.
    } else {
      throw RuntimeError("unknown window property " + name.toStdString());
    }
  }
  UpdateFlags();
  content_->setMinimumSize(minimum_);
  content_->setMaximumSize(maximum_);
  if (menuBarWidget_) menuBarWidget_->setVisible(menuBarVisible_);
  // Width and Height may come before Resizeable in a list.
  UpdateSizeLimits();
}

QSizeF Window::DesignScale() const {
  if (!designScale_) {
    const QFontMetricsF metrics(content_->font(), content_);
    designScale_ = QSizeF(std::max(1.0, metrics.averageCharWidth() / kDesignCharWidth),
                          std::max(1.0, metrics.height() / kDesignLineHeight));
  }
  return *designScale_;
}

QRect Window::FromDesign(const QRect& design) const {
  const QSizeF scale = DesignScale();
  const int left = qRound(design.left() * scale.width());
  const int top = qRound(design.top() * scale.height());
  const int right = qRound((design.left() + design.width()) * scale.width());
  const int bottom = qRound((design.top() + design.height()) * scale.height());
  return QRect(left, top, right - left, bottom - top);
}

void Window::UpdateFlags() {
  // A dialog has no task-bar entry of its own and stands over the window it
  // is transient for.
  Qt::WindowFlags flags = (type_ == kDialog ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
  if (hasClose_) flags |= Qt::WindowCloseButtonHint;
  if (hasMinimize_) flags |= Qt::WindowMinimizeButtonHint;
  if (hasMaximize_ && resizeable_) flags |= Qt::WindowMaximizeButtonHint;
  if (!resizeable_) flags |= Qt::MSWindowsFixedSizeDialogHint;
  if (windowFlags() != flags) {
    const bool wasVisible = isVisible();
    setWindowFlags(flags);
    if (wasVisible) show();
  }
}

void Window::UpdateSizeLimits() {
  if (!resizeable_) {
    setFixedSize(size());
  } else {
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
}

int Window::MenuBarHeight(int forWidth) const {
  if (!menuBarWidget_ || !menuBarVisible_ || menuBarWidget_->isNativeMenuBar()) return 0;
  const int h = menuBarWidget_->heightForWidth(forWidth);
  return h > 0 ? h : menuBarWidget_->sizeHint().height();
}

// Once the window exists in the window system, its position is read from
// there: a move and a resize that arrive together reach the widget as a
// resize first and a move second, and the widget's own position would still
// be the old one while the resize is handled.
QPoint Window::FramePosition() const {
  return testAttribute(Qt::WA_WState_Created) && windowHandle() ? windowHandle()->framePosition() : pos();
}
qint64 Window::Left() const { return FramePosition().x(); }
qint64 Window::Top() const { return FramePosition().y(); }
qint64 Window::Width() const { return width(); }
qint64 Window::Height() const { return height() - MenuBarHeight(width()); }

// Positions far beyond any screen are cut to a range that fits the window
// system's coordinates; such a window is placed anew when it is shown.
static int Coordinate(qint64 value) { return int(std::clamp<qint64>(value, -100000, 100000)); }

void Window::SetLeft(qint64 value) {
  move(Coordinate(value), int(Top()));
  positionSet_ = true;
}

void Window::SetTop(qint64 value) {
  move(int(Left()), Coordinate(value));
  positionSet_ = true;
}

void Window::SetWidth(qint64 value) { ResizeContent(value, Height()); }
void Window::SetHeight(qint64 value) { ResizeContent(Width(), value); }

void Window::ResizeContent(qint64 width, qint64 height) {
  const int w = int(std::clamp<qint64>(width, 1, 32000));
  const int h = int(std::clamp<qint64>(height, 1, 32000)) + MenuBarHeight(w);
  if (resizeable_) {
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(w, h);
  } else {
    setFixedSize(w, h);
  }
}

void Window::SetMenuBar(desktop::MenuBar* bar) {
  const qint64 contentHeight = Height();
  menuBar_ = bar;
  if (!menuBarWidget_) {
    menuBarWidget_ = new QMenuBar(this);
    setMenuBar(menuBarWidget_);
  }
  menuBarWidget_->clear();
  if (bar) bar->InstallIn(menuBarWidget_);
  menuBarWidget_->setVisible(menuBarVisible_ && bar);
  ResizeContent(Width(), contentHeight);
}

Window* Window::MainWindow() const {
  Application* app = Application::Instance();
  if (!app) return nullptr;
  for (int i = 0; i < app->WindowCount(); ++i) {
    Window* window = app->Window(i);
    if (window != this && window->Type() == kDocument && window->isVisible()) return window;
  }
  return nullptr;
}

void Window::StandOverMainWindow() {
  if (type_ != kDialog) return;
  Window* main = MainWindow();
  (void)winId();  // the window-system window, which carries the relation
  if (QWindow* handle = windowHandle()) handle->setTransientParent(main ? main->windowHandle() : nullptr);
}

void Window::PlaceOnFirstShow() {
  const QList<QScreen*> screens = QGuiApplication::screens();
  if (screens.isEmpty()) return;
  // The title bar of a stored position must lie on some screen (a monitor
  // may have been removed since); otherwise the default placement applies.
  QScreen* target = nullptr;
  if (positionSet_) {
    const QRect titleBar(int(Left()), int(Top()), int(Width()), 30);
    for (QScreen* screen : screens) {
      if (screen->availableGeometry().intersects(titleBar)) {
        target = screen;
        break;
      }
    }
  }
  const bool keepPosition = target != nullptr;
  if (!target) target = QGuiApplication::primaryScreen();
  const QRect area = target->availableGeometry();
  placedOn_ = target;
  // A resizeable window placed here lies wholly on its screen: with its
  // frame as far as that is known now, and again once it is framed.
  const bool keepOnScreen = resizeable_ && !fullScreen_;
  if (keepPosition) {
    if (keepOnScreen) {
      KeepOnScreen(area, FrameOfAnotherWindow());
      awaitingFrame_ = true;
    }
    return;
  }
  // Keep the size within the screen.
  if (resizeable_ && (Width() > area.width() || Height() + MenuBarHeight(int(Width())) > area.height())) {
    const qint64 w = qMin<qint64>(Width(), area.width());
    ResizeContent(w, qMin<qint64>(Height(), area.height() - MenuBarHeight(int(w))));
  }
  Window* main = MainWindow();
  if (defaultLocation_ == kCentredOnMainWindow && main) {
    // Centred on the main window's frame, taking this window's frame to be
    // as thick as the main window's (it is not known before it is shown).
    const QRect mainFrame = main->frameGeometry();
    const QRect mainInside = main->geometry();
    QRect frame(QPoint(0, 0), size() + (mainFrame.size() - mainInside.size()));
    frame.moveCenter(mainFrame.center());
    move(frame.topLeft());
    return;
  }
  // The window manager places a dialog.
  if (type_ == kDialog && defaultLocation_ == kDefaultPlacement) return;
  const QMargins known = FrameOfAnotherWindow();
  QRect frame(QPoint(0, 0), size().grownBy(known));
  frame.moveCenter(area.center());
  move(qMax(area.left(), frame.left()), qMax(area.top(), frame.top()));
  if (keepOnScreen) {
    KeepOnScreen(area, known);
    awaitingFrame_ = true;
  }
}

QMargins Window::FrameOfAnotherWindow() const {
  Application* app = Application::Instance();
  if (!app) return {};
  for (int i = 0; i < app->WindowCount(); ++i) {
    const Window* other = app->Window(i);
    // A maximised or full-screen window's frame is not the usual one.
    if (other == this || !other->isVisible() || !other->windowHandle() ||
        (other->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
      continue;
    const QMargins frame = other->windowHandle()->frameMargins();
    if (!frame.isNull()) return frame;
  }
  return {};
}

void Window::KeepOnScreen(const QRect& area, const QMargins& frame) {
  const QRect outer(FramePosition(), size().grownBy(frame));
  // A window across screens side by side stays where it is.
  QRegion outside(outer);
  for (QScreen* screen : QGuiApplication::screens()) outside -= screen->availableGeometry();
  if (outside.isEmpty()) return;

  qint64 width = Width(), height = Height();
  const qint64 roomAcross = area.width() - frame.left() - frame.right();
  if (width > roomAcross) width = std::max<qint64>(roomAcross, minimum_.width());
  const qint64 roomDown = area.height() - frame.top() - frame.bottom() - MenuBarHeight(int(width));
  if (height > roomDown) height = std::max<qint64>(roomDown, minimum_.height());
  if (width != Width() || height != Height()) ResizeContent(width, height);

  // Moved as little as it takes; a window larger than the area (its
  // minimum size) keeps its top left corner, and so its title bar, on it.
  const QSize size = QSize(int(width), int(height) + MenuBarHeight(int(width))).grownBy(frame);
  const int left = std::max(area.left(), std::min(outer.left(), area.right() + 1 - size.width()));
  const int top = std::max(area.top(), std::min(outer.top(), area.bottom() + 1 - size.height()));
  if (QPoint(left, top) != outer.topLeft()) move(left, top);
}

void Window::KeepOnScreenOnceFramed() {
  if (!awaitingFrame_ || !isVisible() || !windowHandle()) return;
  const QMargins frame = windowHandle()->frameMargins();
  // Without a window manager there is no frame, and nothing more to do.
  if (frame.isNull()) return;
  awaitingFrame_ = false;
  // The user or the window manager has decided meanwhile.
  if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) return;
  QScreen* screen = placedOn_ ? placedOn_.data() : windowHandle()->screen();
  if (screen) KeepOnScreen(screen->availableGeometry(), frame);
}

std::vector<RectControl*> Window::ControlsInTabOrder() const {
  std::vector<RectControl*> ordered = controls_;
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const RectControl* a, const RectControl* b) { return a->TabIndex() < b->TabIndex(); });
  return ordered;
}

void Window::UpdateTabOrder() {
  if (!built_) return;
  const std::vector<RectControl*> ordered = ControlsInTabOrder();
  for (size_t i = 1; i < ordered.size(); ++i) QWidget::setTabOrder(ordered[i - 1]->Widget(), ordered[i]->Widget());
}

void Window::FocusFirstControl() {
  for (RectControl* control : ControlsInTabOrder()) {
    if (control->CanHoldFocus()) {
      control->Widget()->setFocus(Qt::TabFocusReason);
      return;
    }
  }
}

void Window::Show() {
  if (!open_) return;
  StandOverMainWindow();
  const bool first = !shownOnce_;
  if (first) {
    shownOnce_ = true;
    PlaceOnFirstShow();
  }
  if (fullScreen_) showFullScreen();
  else show();
  if (first) {
    // Some window systems frame the window at once.
    KeepOnScreenOnceFramed();
    FocusFirstControl();
  }
  raise();
  activateWindow();
}

void Window::BringToFront() {
  if (!open_) return;
  if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
  Show();
  if (KeyboardHolder() != this) RaiseKeyboardHolder();
}

QWidget* Window::KeyboardHolder() {
  if (QWidget* box = QApplication::activeModalWidget()) return box;
  if (Window* modal = ModalInput::Innermost()) return modal;
  return HTMLViewer::ShownQuestion();
}

bool Window::RaiseKeyboardHolder() {
  QWidget* holder = KeyboardHolder();
  if (!holder) return false;
  if (QWidget* over = holder->parentWidget()) over->window()->raise();
  holder->raise();
  holder->activateWindow();
  return true;
}

void Window::ShowModal() {
  if (!open_) return;
  Application* app = Application::Instance();
  if (app && app->Quitting()) return;
  QPointer<Window> self(this);
  QEventLoop loop;
  connect(this, &Window::closed, &loop, &QEventLoop::quit);
  {
    ModalInput input(this);
    modal_ = true;
    Show();
    loop.exec(QEventLoop::DialogExec);
  }
  if (self) self->modal_ = false;
}

void Window::Close() {
  if (!open_) return;
  close();
}

void Window::closeEvent(QCloseEvent* event) {
  if (!open_ || closing_) {
    event->accept();
    return;
  }
  if (!pagesAgreed_ && StartAskingPages()) {
    // Closes later, when the pages agree.
    event->ignore();
    return;
  }
  event->accept();
  FinishClose();
}

void Window::FinishClose() {
  closing_ = true;
  open_ = false;
  askingPages_ = false;
  Application* app = Application::Instance();
  if (app) app->RemoveWindow(this);
  Guard([this] { Event_Close(); });
  emit closed();
  deleteLater();
}

void Window::Event_Close() {
  if (Application* app = Application::Instance()) app->QuitWhenNoWindowIsLeft();
}

std::vector<HTMLViewer*> Window::Viewers() const {
  std::vector<HTMLViewer*> viewers;
  for (RectControl* control : controls_)
    if (auto* viewer = dynamic_cast<HTMLViewer*>(control)) viewers.push_back(viewer);
  return viewers;
}

bool Window::StartAskingPages() {
  // A second request while the pages are asked (the close box pressed
  // again, Close Window) changes nothing: the user's answer decides.
  if (askingPages_) return true;
  Application* app = Application::Instance();
  if (app && app->Quitting()) return false;
  const std::vector<HTMLViewer*> viewers = Viewers();
  // A page waiting for the answer to its alert, confirm or prompt cannot
  // run its handler; closing is the way out of a page that asks in a loop.
  for (HTMLViewer* viewer : viewers)
    if (viewer->PageDialogShown()) return false;
  if (viewers.empty()) return false;
  askingPages_ = true;
  const int round = ++closeRound_;
  // While the user is asked whether to leave a page, here or in another
  // window, the pages that share its process cannot answer: they are asked
  // once the user has answered. The question, which the close waits for,
  // comes to the front.
  if (HTMLViewer::LeaveQuestionShown()) RaiseKeyboardHolder();
  HTMLViewer::WhenNoLeaveQuestion(this, [this, round] { AskPages(round); });
  return true;
}

void Window::AskPages(int round) {
  if (!askingPages_ || round != closeRound_) return;
  const std::vector<HTMLViewer*> viewers = Viewers();
  pagesPending_ = int(viewers.size());
  QPointer<Window> self(this);
  for (HTMLViewer* viewer : viewers)
    viewer->AskToClose([self, round](bool leave) {
      if (self) self->PageAnswered(round, leave);
    });
  StartPageDeadline(round);
}

void Window::StartPageDeadline(int round) {
  QTimer::singleShot(kPageCloseDeadlineMs, this, [this, round] { PageDeadline(round); });
}

void Window::PageAnswered(int round, bool leave) {
  if (!askingPages_ || round != closeRound_) return;
  if (!leave) {
    // The user stays: the window, and with it the application, goes on.
    askingPages_ = false;
    return;
  }
  if (--pagesPending_ > 0) return;
  askingPages_ = false;
  pagesAgreed_ = true;
  // From the event loop: the answer may come while the request is made.
  QMetaObject::invokeMethod(this, [this] { Close(); }, Qt::QueuedConnection);
}

void Window::PageDeadline(int round) {
  if (!askingPages_ || round != closeRound_) return;
  if (HTMLViewer::LeaveQuestionShown()) {
    // The user is being asked, about this window's page or about one that
    // holds the process this window's pages share: the answer decides.
    // Once it is given the pages get their time again, in case it gets
    // lost on the page's side or the page is asked only then.
    HTMLViewer::WhenNoLeaveQuestion(this, [this, round] { StartPageDeadline(round); });
    return;
  }
  askingPages_ = false;
  pagesAgreed_ = true;
  close();
}

void Window::Discard() {
  discarded_ = true;
  open_ = false;
  if (Application* app = Application::Instance()) app->RemoveWindow(this);
  emit closed();
  deleteLater();
}

void Window::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (open_) Guard([this] { Event_Resized(); });
  AwaitFrame();
}

void Window::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  if (open_) Guard([this] { Event_Moved(); });
  AwaitFrame();
}

// The window system tells of the frame as it moves the window into it.
void Window::AwaitFrame() {
  if (awaitingFrame_ && isVisible())
    QMetaObject::invokeMethod(this, &Window::KeepOnScreenOnceFramed, Qt::QueuedConnection);
}

// Enter presses the default button and Escape the cancel button, from any
// control: a key that the focused control does not use itself arrives here
// (a focused push button takes Enter for itself).
void Window::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  const bool escape = event->key() == Qt::Key_Escape;
  if ((enter || escape) && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    for (RectControl* control : controls_) {
      auto* button = dynamic_cast<PushButton*>(control);
      if (button && (enter ? button->IsDefault() : button->IsCancel())) {
        button->Push();
        event->accept();
        return;
      }
    }
  }
  QMainWindow::keyPressEvent(event);
}

bool Window::eventFilter(QObject* watched, QEvent* event) {
  if (watched == content_) {
    if (event->type() == QEvent::Resize) {
      RelayoutControls();
    } else if (event->type() == QEvent::MouseButtonPress && open_) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const QPoint at = mouse->position().toPoint();
      // A press on a control belongs to the control, also when the control
      // passes it on (a label does): only the window's own surface counts.
      if (content_->childAt(at)) return false;
      Guard([this, at] { Event_MouseDown(at.x(), at.y()); });
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void Window::RelayoutControls() {
  for (RectControl* control : controls_) control->FollowContent(content_->size());
}

void Window::_AddControl(const QString& name, RectControl* control) {
  control->SetName(name);
  controls_.push_back(control);
  controlsByName_[name] = control;
}

RectControl* Window::_ControlByName(const QString& name) const {
  auto it = controlsByName_.find(name);
  return it == controlsByName_.end() ? nullptr : it->second;
}

}  // namespace desktop
