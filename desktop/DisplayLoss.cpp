// Losing the display: the connection to the window system breaks while the
// program runs, or a library ends the process from inside the event loop.
#include "desktop/Application.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>

#include <cstdio>
#include <cstdlib>

#ifdef QUILLON_WITH_XCB
#include <xcb/xcb.h>
#endif

namespace desktop {

namespace {

bool g_windowSystemGone = false;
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

bool Application::WindowSystemGone() { return g_windowSystemGone; }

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

void Application::WatchTheDisplay() {
  static const bool watched = [] {
    g_previousMessageHandler = qInstallMessageHandler(&Application::OnQtMessage);
    return std::atexit(&Application::EndAtExitInsideTheLoop) == 0;
  }();
  (void)watched;
}

}  // namespace desktop
