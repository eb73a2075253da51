#pragma once
// The application object of the platform layer: version data, the
// application's menu bar, the list of open windows, menu handlers bound by
// item name, the Open and Close events and the event loop.
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <stdexcept>
#include <vector>

namespace desktop {

class Window;
class MenuBar;
class FolderItem;

// A failure the layer raises itself: a missing object, an index out of range.
class RuntimeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class NilObjectError : public RuntimeError {
 public:
  using RuntimeError::RuntimeError;
};
class OutOfBoundsError : public RuntimeError {
 public:
  using RuntimeError::RuntimeError;
};

// Runs `step`; an exception that escapes it goes to the handling of
// unhandled exceptions: it is reported on standard error and in a message
// box, and the application quits normally (its Close event still runs).
// Every place where the event loop calls into program code goes through it.
void Guard(const std::function<void()>& step);
void ReportUnhandled(const QString& what);

class Application : public QObject {
  Q_OBJECT
 public:
  using MenuHandler = std::function<bool()>;

  Application();
  ~Application() override;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Switched on before the application object exists.
  static void _SetSupportsHiDPI(bool on);
  static void _EnableDarkModeSupport();
  // Process set-up that must precede the Qt application object (called by
  // the program start and by test mains).
  static void PrepareProcess();
  // The command line handed to the Qt application object: the program's
  // name and the web engine's switches (the program reads no arguments of
  // its own). Lives as long as the process.
  static std::vector<char*>& ProcessArguments(const char* programName);
  // Chooses how windows with web content are drawn, once the Qt application
  // object exists and before the first web view: through OpenGL where the
  // system has a graphics processor, in software where OpenGL itself runs
  // in software (a virtual display, a remote session), which draws the
  // first page sooner and with less memory there.
  static void SelectRenderer();

  // Version data.
  int MajorVersion = 0;
  int MinorVersion = 0;
  int BugVersion = 0;
  int NonReleaseVersion = 0;
  int StageCode = 0;
  QString LongVersion;
  QString ShortVersion;
  QString PackageInfo;
  void _x_SetVersionData(int major, int minor, int bug, int nonRelease, int stage,
                         const QString& longVersion, const QString& shortVersion,
                         const QString& packageInfo);
  void _SanityCheckWDDM() {}

  // The application's menu bar.
  desktop::MenuBar* MenuBar() const { return menuBar_; }
  void SetMenuBar(desktop::MenuBar* bar);

  // Open windows, in the order they were opened. A window under
  // construction already counts.
  int WindowCount() const { return int(windows_.size()); }
  desktop::Window* Window(int index) const;
  // The open window of a class, by its full class name, or nullptr.
  desktop::Window* GetImplicitWindow(const QString& fullClassName) const;

  // Menu handlers at application level, bound by item name.
  void _AddMenuHandler(const QString& itemName, MenuHandler handler);
  bool HasMenuHandler(const QString& itemName) const;
  // Chooses the menu item of that name: the focused control's handler
  // first, then the application's. Returns whether a handler handled it.
  bool ChooseMenuItem(const QString& itemName);
  // Whether choosing the item now reaches a handler that can act: the
  // focused control's, else the application's.
  bool MenuItemServed(const QString& itemName) const;

  // The file item of the running executable: the path it was started by
  // (a link or a copy under another name keeps that name), else the path
  // the system reports.
  static FolderItem ExecutableFile();
  static void SetInvocationPath(const QString& argv0);

  // The key of the web view's persistent site data (cookies, storage,
  // cache). The default is the executable's file name.
  virtual QString SiteDataKey() const;

  // Events; the application object overrides the ones it handles.
  virtual void Event_Open() {}
  virtual void Event_Close() {}
  // The user's session is about to end: what must survive is stored now,
  // as the system may end the process without a further event. The
  // application goes on running, since the end may yet be cancelled; it
  // quits when the session really ends.
  virtual void Event_SessionEnding() {}

  // Registration as the process's application object.
  void Register();
  static Application* Instance();

  // Runs the event loop: raises Open; when the open handler opened no
  // window, calls the default-window opener and shows what it built; then
  // processes events until Quit; raises Close once; returns the exit code.
  // Windows still open afterwards are discarded.
  int Run(const std::function<void()>& defaultWindowOpener);
  void Quit(int code = 0);
  bool Quitting() const { return quitting_; }
  // Quits once control is back in the event loop that runs now, when no
  // window is open by then: the handler that closed the last window may
  // still open another (a rebuilt main window) before it returns. A loop
  // nested meanwhile (a message box the handler shows) does not count as
  // back.
  void QuitWhenNoWindowIsLeft();
  // Quit with the Close event raised at once, unattended, for a process
  // about to be ended by the system.
  void QuitNow();
  // Quit without the Close event: the process hands its work to another
  // and leaves everything as it found it.
  void QuitWithoutClose();
  // Quit asked for by the system rather than the user (a termination
  // signal, the session's end): nobody may be there to answer a message
  // box. When the application is already quitting, every modal box still
  // waiting for an answer is ended, so the process ends too.
  void QuitUnattended();
  // True while nobody may be there to answer: a message box then goes to
  // standard error instead.
  bool Unattended() const { return unattended_ || sessionEnding_; }
  // True once the process is ending from inside the event loop because the
  // connection to the window system broke (or a library called exit()):
  // nothing can be shown any more.
  static bool WindowSystemGone();

  // Window bookkeeping, called by Window.
  void AddWindow(desktop::Window* window);
  void RemoveWindow(desktop::Window* window);

 private:
  void RaiseCloseOnce();
  void InstallTerminationHandlers();
  // The session manager's request to store the application's data before
  // the session ends: raises Event_SessionEnding, unattended.
  void SessionEnding();
  bool eventFilter(QObject* watched, QEvent* event) override;
  static void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message);
  static void EndAtExitInsideTheLoop();
  // Ends the process cleanly when the display goes away (the two above).
  static void WatchTheDisplay();

  desktop::MenuBar* menuBar_ = nullptr;
  std::vector<desktop::Window*> windows_;
  std::map<QString, MenuHandler> menuHandlers_;
  bool quitting_ = false;
  bool running_ = false;
  bool closeRaised_ = false;
  bool unattended_ = false;
  bool sessionEnding_ = false;
  // A window has been opened since the open handler began.
  bool windowOpened_ = false;
  int exitCode_ = 0;
};

}  // namespace desktop
