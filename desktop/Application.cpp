// The application object: version data, the open windows, menu handlers by
// item name, quitting, and the run of the event loop with its Open and
// Close events. Unhandled exceptions, termination signals and the session,
// losing the display and the choice of renderer have files of their own.
#include "desktop/Application.h"

#include "desktop/Controls.h"
#include "desktop/Files.h"
#include "desktop/Renderer.h"
#include "desktop/Window.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <string>

namespace desktop {

namespace {
Application* g_application = nullptr;

// Quits when no window is open once control is back in the event loop at
// `level` (or an outer one). While a loop nested since then runs (a message
// box that the closing handler shows), it looks again a little later.
void QuitAtLevelWhenNoWindowIsLeft(Application* app, int level, int delayMs) {
  QTimer::singleShot(delayMs, app, [app, level] {
    if (app->Quitting()) return;
    if (QThread::currentThread()->loopLevel() > level) {
      QuitAtLevelWhenNoWindowIsLeft(app, level, 50);
      return;
    }
    if (app->WindowCount() == 0) app->Quit(0);
  });
}
}  // namespace

Application::Application() = default;

Application::~Application() {
  // Windows go first: their web views hold pages of the shared profile.
  const auto open = windows_;
  windows_.clear();
  for (desktop::Window* w : open) delete w;
  if (g_application == this) g_application = nullptr;
}

void Application::_SetSupportsHiDPI(bool on) {
  // Qt 6 always scales; pass fractional factors through instead of rounding
  // so that every monitor is drawn at its own scale.
  if (on && !QCoreApplication::instance()) {
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
  }
}

void Application::_EnableDarkModeSupport() {
#ifdef Q_OS_WIN
  // Follow the system's dark appearance on Windows (title bars and palette).
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "windows:darkmode=2");
#endif
}

void Application::PrepareProcess() {
  // The web view shares OpenGL contexts with the widgets.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
  renderer::ChooseBeforeApplication();
}

void Application::SelectRenderer() { renderer::ChooseWithApplication(); }

std::vector<char*>& Application::ProcessArguments(const char* programName) {
  static std::vector<QByteArray> text;
  static std::vector<char*> argv;
  if (!argv.empty()) return argv;
  text.emplace_back(programName);
  // The web engine reads its switches from here, after --webEngineArgs;
  // where the user sets QTWEBENGINE_CHROMIUM_FLAGS, it takes those instead.
  //
  // --no-unsandboxed-zygote: the engine starts two template processes, one
  // for sandboxed renderers and one for helpers that run without a sandbox.
  // Network, GPU and tracing run inside the main process here, so the
  // second one waits unused for the whole session (about 8 MiB of memory of
  // its own). Without it, such a helper is started directly, as
  // unsandboxed as before; renderers still come from the sandboxed one.
  text.emplace_back("--webEngineArgs");
  text.emplace_back("--no-unsandboxed-zygote");
  for (QByteArray& arg : text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return argv;
}

void Application::_x_SetVersionData(int major, int minor, int bug, int nonRelease, int stage,
                                    const QString& longVersion, const QString& shortVersion,
                                    const QString& packageInfo) {
  MajorVersion = major;
  MinorVersion = minor;
  BugVersion = bug;
  NonReleaseVersion = nonRelease;
  StageCode = stage;
  LongVersion = longVersion;
  ShortVersion = shortVersion;
  PackageInfo = packageInfo;
}

void Application::SetMenuBar(desktop::MenuBar* bar) { menuBar_ = bar; }

desktop::Window* Application::Window(int index) const {
  if (index < 0 || index >= int(windows_.size()))
    throw OutOfBoundsError("window index " + std::to_string(index) + " out of range");
  return windows_[size_t(index)];
}

desktop::Window* Application::GetImplicitWindow(const QString& fullClassName) const {
  for (desktop::Window* w : windows_)
    if (w->FullClassName() == fullClassName) return w;
  return nullptr;
}

void Application::_AddMenuHandler(const QString& itemName, MenuHandler handler) {
  menuHandlers_[itemName] = std::move(handler);
}

bool Application::HasMenuHandler(const QString& itemName) const {
  return menuHandlers_.count(itemName) > 0;
}

bool Application::MenuItemServed(const QString& itemName) const {
  if (RectControl* focused = RectControl::FocusedControl())
    if (focused->MenuItemAvailable(itemName)) return true;
  return HasMenuHandler(itemName);
}

bool Application::ChooseMenuItem(const QString& itemName) {
  if (RectControl* focused = RectControl::FocusedControl()) {
    if (focused->HasMenuHandler(itemName) && focused->HandleMenu(itemName)) return true;
  }
  auto it = menuHandlers_.find(itemName);
  if (it == menuHandlers_.end()) return false;
  return it->second();
}

namespace {
QString& InvocationPath() {
  static QString path;
  return path;
}
}  // namespace

void Application::SetInvocationPath(const QString& argv0) { InvocationPath() = argv0; }

FolderItem Application::ExecutableFile() {
#ifndef Q_OS_WIN
  const QString& argv0 = InvocationPath();
  if (!argv0.isEmpty()) {
    QString path = argv0.contains(QLatin1Char('/')) ? argv0 : QStandardPaths::findExecutable(argv0);
    if (!path.isEmpty() && QFileInfo(path).isFile()) return FolderItem(QFileInfo(path).absoluteFilePath());
  }
#endif
  return FolderItem(QCoreApplication::applicationFilePath());
}

QString Application::SiteDataKey() const {
  return QFileInfo(QCoreApplication::applicationFilePath()).fileName().toLower();
}

void Application::Register() { g_application = this; }

Application* Application::Instance() { return g_application; }

void Application::AddWindow(desktop::Window* window) {
  windowOpened_ = true;
  if (std::find(windows_.begin(), windows_.end(), window) == windows_.end()) windows_.push_back(window);
}

void Application::RemoveWindow(desktop::Window* window) {
  windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
}

void Application::Quit(int code) {
  if (quitting_) return;
  quitting_ = true;
  exitCode_ = code;
  // Ends the main loop and every nested one (modal windows, waits).
  if (running_) QCoreApplication::exit(code);
}

void Application::QuitWhenNoWindowIsLeft() {
  if (!quitting_) QuitAtLevelWhenNoWindowIsLeft(this, QThread::currentThread()->loopLevel(), 0);
}

void Application::QuitNow() {
  unattended_ = true;
  Quit(0);
  RaiseCloseOnce();
}

void Application::QuitWithoutClose() {
  closeRaised_ = true;
  Quit(0);
}

void Application::QuitUnattended() {
  unattended_ = true;
  if (!quitting_) {
    Quit(0);
    return;
  }
  // Already quitting, and a message box may be waiting for an answer that
  // will not come (the report of a failed write at the end): every loop
  // ends, and with them the process.
  QCoreApplication::exit(exitCode_);
}

void Application::RaiseCloseOnce() {
  if (closeRaised_) return;
  closeRaised_ = true;
  Guard([this] { Event_Close(); });
}

int Application::Run(const std::function<void()>& defaultWindowOpener) {
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    gui->setQuitOnLastWindowClosed(false);
  InstallTerminationHandlers();
  WatchTheDisplay();
  running_ = true;
  QTimer::singleShot(0, this, [this, defaultWindowOpener] {
    windowOpened_ = false;
    Guard([this] { Event_Open(); });
    // The default window is the one the application starts with. When the
    // open handler has opened a window, it has made its own start: the
    // opener would at best find that window again, and build an unseen one
    // where the user has closed it meanwhile (while the handler waited).
    if (quitting_ || windowOpened_ || !defaultWindowOpener) return;
    Guard(defaultWindowOpener);
    // What the opener builds is there to be seen.
    const auto built = windows_;
    for (desktop::Window* w : built)
      if (w->IsOpen() && !w->Visible()) w->Show();
  });
  if (!quitting_) QCoreApplication::exec();
  running_ = false;
  RaiseCloseOnce();
  const auto open = windows_;
  windows_.clear();
  for (desktop::Window* w : open) w->Discard();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return exitCode_;
}

}  // namespace desktop
