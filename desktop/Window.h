#pragma once
// The window of the platform layer: a top-level window built from
// design-time value lists, with a menu bar, controls placed by coordinates
// and found by name, and the Layout / CreateControls / Open / Close /
// Resized / Moved / MouseDown events.
//
// Every window behaves as a desktop dialog does where that applies: the
// Enter key presses the push button that has the keyboard focus, else the
// default button, a window that is not resizeable
// keeps its size, the keyboard focus goes to the first control in TabIndex
// order that takes it, and a press on a control belongs to that control.
// A window of the dialog kind stands over the open main window.
#include "desktop/Application.h"
#include "desktop/Properties.h"

#include <QMainWindow>
#include <QMargins>
#include <QPointer>
#include <QSizeF>
#include <QString>

#include <map>
#include <optional>
#include <vector>

class QMenuBar;
class QScreen;

namespace desktop {

class RectControl;
class MenuBar;
class HTMLViewer;

class Window : public QMainWindow {
  Q_OBJECT
 public:
  // Window kinds.
  static constexpr int kDocument = 0;
  static constexpr int kFloating = 2;
  static constexpr int kDialog = 8;
  // Placements for a window shown without a position of its own.
  static constexpr int kDefaultPlacement = 0;
  static constexpr int kCentredOnMainWindow = 4;

  explicit Window(const QString& fullClassName);
  ~Window() override;

  const QString& FullClassName() const { return fullClassName_; }

  // Builds the window: it joins the application's window list (so the
  // implicit accessor finds it from now on), raises Layout and
  // CreateControls, the Open events of its controls in creation order, then
  // its own Open event; it is shown last when its design-time Visible is
  // True.
  void Constructor();

  // Design-time values, applied by name in list order. An unknown name is
  // an error of the program and raises.
  //
  // The window's Width and Height in such a list, and the Left, Top, Width
  // and Height in its controls' lists, are design units: pixels of the font
  // the designs are made for, DejaVu Sans at 9 pt on a 96 dpi screen. They
  // are turned into pixels by the ratio of the window's font to that font,
  // across by the average character width and down by the line height, as
  // desktop dialogs measure their layouts in units of the font; so a
  // window keeps its proportions and every text its room at the desktop's
  // font. At the design font the ratio is exactly 1. A smaller font keeps
  // the designed size (its texts fit with room to spare): the ratio is never
  // below 1. The ratio is taken once, from the window's font when its first
  // list is applied. Positions of the window itself, its minimum and
  // maximum sizes and every value set at run time (SetLeft, SetWidth,
  // RectControl::SetBounds, ...) are pixels and never scaled, and Width and
  // Height read back pixels: a size that was read can be set again as it is.
  void ApplyDesignTimeProperties(const PropertyList& values);

  // The design font's metrics, in pixels at 96 dpi.
  static constexpr double kDesignCharWidth = 6.078125;
  static constexpr double kDesignLineHeight = 13.96875;
  // Pixels per design unit across and down for this window.
  QSizeF DesignScale() const;
  // A rectangle in design units in pixels: its edges are scaled, so that
  // controls whose edges meet in the design still meet and never overlap.
  QRect FromDesign(const QRect& design) const;

  QString Title() const { return windowTitle(); }
  void SetTitle(const QString& title) { setWindowTitle(title); }

  // Position of the window's frame and size of its content area (below the
  // menu bar), in device-independent pixels; read and set in the same units.
  qint64 Left() const;
  qint64 Top() const;
  qint64 Width() const;
  qint64 Height() const;
  void SetLeft(qint64 value);
  void SetTop(qint64 value);
  void SetWidth(qint64 value);
  void SetHeight(qint64 value);

  int Type() const { return type_; }
  bool Visible() const { return isVisible(); }
  bool IsOpen() const { return open_; }

  desktop::MenuBar* MenuBar() const { return menuBar_; }
  void SetMenuBar(desktop::MenuBar* bar);

  // Shows the window. At the first show it is placed: a stored position
  // whose title bar lies on no screen gives way to the default placement,
  // and a resizeable window opens wholly on its screen, frame and menu bar
  // included, moved first and made smaller (not below its minimum size)
  // only where moving is not enough; this is checked once more when the
  // window system has framed the window, as the frame's thickness is known
  // only then. A window that lies across screens side by side stays.
  void Show();
  // Shows the window, restored when minimised, above the others and active;
  // but a window that holds the keyboard stays above it and keeps the
  // keyboard.
  void BringToFront();
  // The window that holds the keyboard while it is up, whatever comes to
  // the front: a window shown modally (a message box, a window in
  // ShowModal; the innermost), else the question a page asks (its alert,
  // confirm or prompt, or whether to leave it). nullptr when none is.
  static QWidget* KeyboardHolder();
  // Shows the window modal to the application and returns when it has
  // closed; the event loop runs meanwhile. A window already on the screen
  // stays where it is: it is not hidden and shown again.
  void ShowModal();
  // True while a ShowModal of this window waits.
  bool IsModal() const { return modal_; }
  // Closes the window as its close box does: it leaves the window list, its
  // Close event runs, and it is destroyed once control returns to the event
  // loop. A window that shows web pages first lets each page run its
  // beforeunload handler, which may ask the user whether to leave: the
  // window then closes once every page agrees (at once when none asks), and
  // stays open when the user chooses to stay. A page that does not answer
  // within kPageCloseDeadlineMs holds nothing. While a question whether to
  // leave a page is on the screen, in this window or another, no window
  // closes unasked: the pages are asked, and given their time, once the
  // user has answered.
  void Close();
  static constexpr int kPageCloseDeadlineMs = 3000;
  // True while the window waits for its pages to agree to a close.
  bool ClosePending() const { return askingPages_; }

  // Controls.
  template <class C>
  C* __New() {
    return new C(this);
  }
  void _AddControl(const QString& name, RectControl* control);
  RectControl* _ControlByName(const QString& name) const;
  template <class C>
  C* ControlAs(const QString& name) const {
    C* control = dynamic_cast<C*>(_ControlByName(name));
    if (!control) throw NilObjectError("no control named " + name.toStdString());
    return control;
  }
  QWidget* Content() const { return content_; }
  // The size of the content area as the window sets and reports it
  // (Width, Height); the content widget takes it when the window is laid out.
  QSize ContentSize() const { return QSize(int(Width()), int(Height())); }
  // Sets the Tab key's order by the controls' TabIndex (creation order
  // among equal indexes).
  void UpdateTabOrder();

  // Removes the window without raising its events (application teardown).
  void Discard();

 protected:
  virtual void Layout() {}
  virtual void CreateControls() {}
  virtual void Event_Open() {}
  // The window has closed. A window without a handler of its own ends the
  // application when no window is left open once the handler that closed it
  // has returned.
  virtual void Event_Close();
  virtual void Event_Resized() {}
  // The window's position changed without its size.
  virtual void Event_Moved() {}
  virtual bool Event_MouseDown(qint64 x, qint64 y) {
    (void)x, (void)y;
    return false;
  }

  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 signals:
  void closed();

 private:
  QPoint FramePosition() const;
  int MenuBarHeight(int forWidth) const;
  void ResizeContent(qint64 width, qint64 height);
  void UpdateFlags();
  void UpdateSizeLimits();
  // The open main window a dialog stands over, or nullptr.
  Window* MainWindow() const;
  void StandOverMainWindow();
  void PlaceOnFirstShow();
  // The frame that the window system draws around another window of the
  // application, as the best guess for this one's before it is shown;
  // none when no window has a frame.
  QMargins FrameOfAnotherWindow() const;
  // Moves the window, and makes it smaller only where moving is not
  // enough, so that together with `frame` it lies within `area`; nothing
  // when it lies within the screens' available areas as it is.
  void KeepOnScreen(const QRect& area, const QMargins& frame);
  // Once the window system has framed the window after its first show,
  // checks the placement again with the frame's real thickness.
  void KeepOnScreenOnceFramed();
  void AwaitFrame();
  void FocusFirstControl();
  std::vector<RectControl*> ControlsInTabOrder() const;
  void RelayoutControls();
  // Starts asking the window's pages whether it may close; false when there
  // is nothing to ask and the window closes at once.
  bool StartAskingPages();
  // Brings the window that holds the keyboard to the front, above the
  // window it stands over, and gives it the keyboard; false when none does.
  static bool RaiseKeyboardHolder();
  std::vector<HTMLViewer*> Viewers() const;
  void AskPages(int round);
  void StartPageDeadline(int round);
  void PageAnswered(int round, bool leave);
  void PageDeadline(int round);
  void FinishClose();

  QString fullClassName_;
  QWidget* content_ = nullptr;
  desktop::MenuBar* menuBar_ = nullptr;
  QMenuBar* menuBarWidget_ = nullptr;
  std::vector<RectControl*> controls_;
  std::map<QString, RectControl*> controlsByName_;

  int type_ = kDocument;
  bool designVisible_ = true;
  bool resizeable_ = true;
  bool hasClose_ = true, hasMaximize_ = true, hasMinimize_ = true;
  bool menuBarVisible_ = true;
  bool fullScreen_ = false;
  int defaultLocation_ = 0;
  QSize minimum_{64, 64}, maximum_{32000, 32000};
  bool positionSet_ = false;
  // The screen chosen at the first show, and whether the placement still
  // waits for the window's frame.
  QPointer<QScreen> placedOn_;
  bool awaitingFrame_ = false;
  bool shownOnce_ = false;
  bool open_ = false;
  bool built_ = false;
  bool modal_ = false;
  bool closing_ = false;
  bool discarded_ = false;
  mutable std::optional<QSizeF> designScale_;
  // The close in progress while the pages are asked.
  bool askingPages_ = false;
  bool pagesAgreed_ = false;
  int pagesPending_ = 0;
  int closeRound_ = 0;
};

// The implicit single-instance accessor: the open window of class W, the
// one under construction, or a new one built now.
template <class W>
W& ImplicitInstance() {
  Application* app = Application::Instance();
  if (!app) throw NilObjectError("no application object");
  if (desktop::Window* open = app->GetImplicitWindow(QString::fromLatin1(W::kFullClassName)))
    return *static_cast<W*>(open);
  auto* window = new W;
  window->Constructor();
  return *window;
}

}  // namespace desktop
