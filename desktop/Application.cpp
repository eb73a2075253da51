#include "desktop/Application.h"

#include "desktop/Controls.h"
#include "desktop/Files.h"
#include "desktop/Menus.h"
#include "desktop/Renderer.h"
#include "desktop/Services.h"
#include "desktop/Window.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QPointer>
#include <QProcessEnvironment>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#ifdef QUILLON_WITH_XCB
#include <xcb/xcb.h>
#endif

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace desktop {

namespace {
Application* g_application = nullptr;
bool g_windowSystemGone = false;

QString DescribeCurrentException() {
  try {
    throw;
  } catch (const NilObjectError& e) {
    return QStringLiteral("NilObjectException: %1").arg(QString::fromUtf8(e.what()));
  } catch (const OutOfBoundsError& e) {
    return QStringLiteral("OutOfBoundsException: %1").arg(QString::fromUtf8(e.what()));
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown exception");
  }
}

#ifdef Q_OS_UNIX
int g_signalPipe[2] = {-1, -1};
void OnTerminationSignal(int) {
  const char byte = 1;
  [[maybe_unused]] auto n = ::write(g_signalPipe[1], &byte, 1);
}
#endif
}  // namespace

void ReportUnhandled(const QString& what) {
  std::fprintf(stderr, "Unhandled exception: %s\n", what.toLocal8Bit().constData());
  std::fflush(stderr);
  Application* app = Application::Instance();
  if (app && !app->Quitting()) {
    MessageDialog::Show(QStringLiteral("An unexpected error ended the application: %1")
                            .arg(what));
  }
  if (app) app->Quit(0);
}

void Guard(const std::function<void()>& step) {
  try {
    step();
  } catch (...) {
    ReportUnhandled(DescribeCurrentException());
  }
}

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

namespace {
bool RendererChosenByUser() {
  return qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND");
}
// OpenGL is known to be software from what the X server offers.
bool g_softwareFromServer = false;
// Open until the application object has its own connection.
std::unique_ptr<renderer::XServerQuery> g_xServerQuery;
// QT_XCB_GL_INTEGRATION was set here for the application object only.
bool g_glIntegrationSetHere = false;
// Then Qt warns that it cannot make the context nobody draws with, and the
// web engine that it found no OpenGL for its compositor, which composites
// in software anyway: nothing the user could act on.
QtMessageHandler g_messageHandler = nullptr;
void DropNoOpenGLWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg &&
      (message.startsWith(QLatin1String("QXcbIntegration: Cannot create platform OpenGL context")) ||
       message.startsWith(QLatin1String("No suitable graphics backend found"))))
    return;
  g_messageHandler(type, context, message);
}
}  // namespace

void Application::PrepareProcess() {
  // The web view shares OpenGL contexts with the widgets.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);

  // Where the X server tells that OpenGL can only be software, the web
  // view draws in software from the start, and QT_XCB_GL_INTEGRATION=none
  // keeps the Qt application object from loading an OpenGL driver for the
  // context it would share with the web engine: nothing would draw with it.
  // The web engine then composites in software, as it does wherever the
  // window is drawn in software. Elsewhere the driver is asked, once the
  // application object exists.
  const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  if (RendererChosenByUser() || env.contains(QStringLiteral("QT_XCB_GL_INTEGRATION")) || !renderer::UsesX11(env))
    return;
  g_xServerQuery = std::make_unique<renderer::XServerQuery>();
  const auto extensions = g_xServerQuery->Extensions();
  if (!extensions || !renderer::OnlySoftwareOpenGL(*extensions, env)) return;
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  qputenv("QT_XCB_GL_INTEGRATION", "none");
  g_glIntegrationSetHere = true;
  g_messageHandler = qInstallMessageHandler(DropNoOpenGLWarnings);
  g_softwareFromServer = true;
}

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

void Application::SelectRenderer() {
  g_xServerQuery.reset();
  if (g_glIntegrationSetHere) {
    // The application object has made its choice; programs started from
    // here (the default browser) do not inherit it.
    qunsetenv("QT_XCB_GL_INTEGRATION");
    g_glIntegrationSetHere = false;
  }
  if (g_softwareFromServer || RendererChosenByUser()) return;
  bool software = true;
  QOpenGLContext context;
  QOffscreenSurface surface;
  surface.create();
  if (context.create() && context.makeCurrent(&surface)) {
    const auto* renderer = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    const QByteArray name = QByteArray(renderer ? renderer : "").toLower();
    software = name.isEmpty() || name.contains("llvmpipe") || name.contains("softpipe") ||
               name.contains("software") || name.contains("swiftshader") || name.contains("swrast");
    context.doneCurrent();
  }
  if (software) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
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

FolderItem Application::ExecutableFile() const {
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

void Application::SessionEnding() {
  const bool nested = sessionEnding_;
  sessionEnding_ = true;
  Guard([this] { Event_SessionEnding(); });
  sessionEnding_ = nested;
}

bool Application::eventFilter(QObject* watched, QEvent* event) {
  // The program itself quits by ending the event loop; a Quit event comes
  // from the system: the session's real end, after its commit-data request.
  if (event->type() == QEvent::Quit && watched == QCoreApplication::instance()) {
    QuitUnattended();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

bool Application::WindowSystemGone() { return g_windowSystemGone; }

namespace {

QtMessageHandler g_previousMessageHandler = nullptr;

// Whether the connection to the X server has broken.
bool DisplayConnectionBroken() {
#ifdef QUILLON_WITH_XCB
  auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  auto* x11 = gui ? gui->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 && x11->connection() && xcb_connection_has_error(x11->connection());
#else
  return false;
#endif
}

}  // namespace

// When the connection to the X server breaks, Qt warns and then calls
// exit() from inside the event loop; tearing the web engine down from there
// crashes. The warning is the last moment at which everything still works:
// the Close event runs then (it saves the preferences; with no display a
// message goes to standard error), and the process ends at once.
void Application::OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (g_previousMessageHandler) g_previousMessageHandler(type, context, message);
  static bool ending = false;
  Application* app = Application::Instance();
  if (ending || type == QtDebugMsg || type == QtInfoMsg || !app || !app->running_ ||
      QThread::currentThread() != app->thread() || !DisplayConnectionBroken())
    return;
  ending = true;
  g_windowSystemGone = true;
  app->RaiseCloseOnce();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(1);
}

// Any other exit() from inside the event loop (a library giving up) would
// tear the web engine down under its running threads as well. By then other
// parts of the process may already be gone, so no program code runs: the
// process ends at once, and the preferences file stays as it was (it is
// only ever replaced whole).
void Application::EndAtExitInsideTheLoop() {
  Application* app = Application::Instance();
  if (!app || !app->running_) return;
  g_windowSystemGone = true;
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(1);
}

void Application::RaiseCloseOnce() {
  if (closeRaised_) return;
  closeRaised_ = true;
  Guard([this] { Event_Close(); });
}

void Application::InstallTerminationHandlers() {
#ifdef Q_OS_UNIX
  // SIGTERM, SIGINT and SIGHUP (logout, shutdown, a service manager,
  // Ctrl+C, the terminal it was started from closing) quit like the last
  // window closing, so the Close event still runs; nobody may be there to
  // answer a message box then.
  if (g_signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) == 0) {
    ::fcntl(g_signalPipe[1], F_SETFL, O_NONBLOCK);
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
      char byte;
      [[maybe_unused]] auto n = ::read(g_signalPipe[0], &byte, 1);
      if (Application* app = Application::Instance()) app->QuitUnattended();
    });
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    // Started with SIGHUP ignored (nohup): meant to outlive its terminal.
    struct sigaction hangup {};
    if (::sigaction(SIGHUP, nullptr, &hangup) == 0 && hangup.sa_handler != SIG_IGN)
      ::sigaction(SIGHUP, &action, nullptr);
    // A file-size limit reached by a write is a failed write like a full
    // disk (EFBIG), reported as such, not the end of the process.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
  }
#endif
  // The session manager asks for the data before the end of the session is
  // final (another program may still cancel the logout): the application
  // stores it and goes on; the real end comes as a Quit event.
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    QObject::connect(gui, &QGuiApplication::commitDataRequest, this, [this] { SessionEnding(); },
                     Qt::DirectConnection);
  }
  if (QCoreApplication* core = QCoreApplication::instance()) core->installEventFilter(this);
}

int Application::Run(const std::function<void()>& defaultWindowOpener) {
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    gui->setQuitOnLastWindowClosed(false);
  InstallTerminationHandlers();
  static const bool endingWatched = [] {
    g_previousMessageHandler = qInstallMessageHandler(&Application::OnQtMessage);
    return std::atexit(&Application::EndAtExitInsideTheLoop) == 0;
  }();
  (void)endingWatched;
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
