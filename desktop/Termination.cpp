// Ends that the system asks for: termination signals, and the session
// manager's requests at logout and shutdown.
#include "desktop/Application.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace desktop {

namespace {
#ifdef Q_OS_UNIX
int g_signalPipe[2] = {-1, -1};
void OnTerminationSignal(int) {
  const char byte = 1;
  [[maybe_unused]] auto n = ::write(g_signalPipe[1], &byte, 1);
}
#endif
}  // namespace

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

}  // namespace desktop
