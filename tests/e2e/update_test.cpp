// The update check of the real program under Xvfb, against HTTPS servers on
// 127.0.0.1 with certificates the test makes: the question stands over the
// main window, "Cancel" leaves the program running, quitting while the check
// waits or while the question is shown ends the program cleanly, and without
// a server the main window shows and nothing else.
#include "e2e_support.h"

#include "../tls_support.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <csignal>

namespace e2e {
namespace {

const QString kQuestionTitle = QStringLiteral("Kestrelle");

::Window TransientFor(Display* d, ::Window w) {
  ::Window owner = 0;
  return XGetTransientForHint(d, w, &owner) ? owner : 0;
}

// The smallest and largest size the window lets the window manager give it.
std::optional<std::pair<QSize, QSize>> SizeLimits(Display* d, ::Window w) {
  XSizeHints hints{};
  long supplied = 0;
  if (!XGetWMNormalHints(d, w, &hints, &supplied) || !(hints.flags & PMinSize) || !(hints.flags & PMaxSize))
    return std::nullopt;
  return std::make_pair(QSize(hints.min_width, hints.min_height), QSize(hints.max_width, hints.max_height));
}

// The kind of window it tells the window manager it is.
QString WindowType(Display* d, ::Window w) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  QString name;
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), 0, 1, False, XA_ATOM, &type, &format,
                         &count, &after, &data) == Success &&
      data) {
    if (format == 32 && count >= 1) {
      char* atomName = XGetAtomName(d, *reinterpret_cast<Atom*>(data));
      name = QString::fromLatin1(atomName);
      XFree(atomName);
    }
    XFree(data);
  }
  return name;
}

// Position among the top-level windows, the lowest first.
int StackingIndex(Display* d, ::Window w) {
  ::Window root = 0, parent = 0;
  ::Window* children = nullptr;
  unsigned int count = 0;
  int index = -1;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count; ++i)
      if (children[i] == w) index = int(i);
    if (children) XFree(children);
  }
  return index;
}

void Announce(QSslSocket* socket, const QByteArray&) {
  tls::Server::Reply(socket, "200 OK", "document.write('v3.6');");
}

class UpdateCheckEndToEnd : public EndToEnd {
 protected:
  void SetUp() override {
    EndToEnd::SetUp();
    ASSERT_TRUE(tls::Certificates::Get().Valid()) << "cannot make test certificates with openssl";
  }
  const QStringList FreshPreferences() const { return {kHeader, QStringLiteral("win:0:45:960:640")}; }

  // The program with its update check sent to `origin`, and its main
  // window once shown (0 when none shows), with the page as `page` says.
  Started StartCheckingAt(const QString& origin, Page page = Page::NotAwaited,
                          std::source_location where = std::source_location::current()) {
    return StartShown(AppName("127.0.0.1"), page, {}, {origin, tls::Certificates::Get().AuthorityFile()},
                      QStringLiteral(QUILLON_UPDATE_TEST_PROGRAM), where);
  }

  // The ways the user ends the program.
  struct QuitWay {
    const char* how;
    std::function<void(QProcess*, ::Window main)> quit;
  };
  std::vector<QuitWay> QuitWays() const {
    return {{"the main window's close box", [this](QProcess*, ::Window main) { x_->RequestClose(main); }},
            {"a termination signal", [](QProcess* run, ::Window) { ::kill(pid_t(run->processId()), SIGTERM); }}};
  }

  // Waits until the program ends; true when a question showed meanwhile.
  bool QuestionShownUntilTheEnd(QProcess* run) {
    bool shown = false;
    WaitUntil(
        [&] {
          if (run->state() == QProcess::NotRunning) return true;
          shown = shown || x_->FindViewable(kQuestionTitle, run->processId()) != 0;
          return false;
        },
        kExitTimeoutMs);
    return shown;
  }
};

TEST_F(UpdateCheckEndToEnd, ANewerVersionIsAskedOverTheMainWindowAndCancelLeavesTheProgramRunning) {
  tls::Server server(tls::Certificates::Get().trusted, Announce);
  ASSERT_TRUE(server.Listening());
  const QString app = AppName("127.0.0.1");
  const auto [run, main] = StartCheckingAt(server.Origin());
  ASSERT_NE(main, 0UL);
  const ::Window question = WaitForWindow(run, kQuestionTitle);
  ASSERT_NE(question, 0UL);
  EXPECT_EQ(server.Requests().value(0), QStringLiteral("GET /downloads/quillon/files/qlon-version.js HTTP/1.1"));

  EXPECT_EQ(TransientFor(display_, question), main) << "the question does not stand over the main window";
  EXPECT_EQ(WindowType(display_, question), QStringLiteral("_NET_WM_WINDOW_TYPE_DIALOG"));
  EXPECT_GT(StackingIndex(display_, question), StackingIndex(display_, main)) << "the question is behind";
  const auto q = x_->GeometryOf(question);
  const auto m = x_->GeometryOf(main);
  ASSERT_TRUE(q && m);
  EXPECT_EQ(QSize(q->width, q->height), QSize(445, 148));
  const auto limits = SizeLimits(display_, question);
  ASSERT_TRUE(limits) << "the question's size is not fixed";
  EXPECT_EQ(limits->first, QSize(445, 148));
  EXPECT_EQ(limits->second, QSize(445, 148));
  EXPECT_LE(std::abs((q->x + q->width / 2) - (m->x + m->width / 2)), 2) << "not centred on the main window";
  EXPECT_LE(std::abs((q->y + q->height / 2) - (m->y + m->height / 2)), 2) << "not centred on the main window";

  // The focus is on "OK": Tab leads to "Cancel", the space bar presses it.
  x_->Key(question, XK_Tab);
  x_->Key(question, XK_space);
  EXPECT_TRUE(WaitUntil([&] { return x_->FindViewable(kQuestionTitle, run->processId()) == 0; }, 10000))
      << "the question stayed";
  EXPECT_FALSE(WaitUntil([&] { return run->state() != QProcess::Running || !Opened().isEmpty(); }, 3000))
      << "\"Cancel\" ended the program or opened " << qPrintable(Opened().join(' '));

  x_->RequestClose(main);
  ExpectCleanExit(run);
  EXPECT_EQ(ReadLines(PrefsFile(app)), FreshPreferences());
  EXPECT_TRUE(Opened().isEmpty());
}

TEST_F(UpdateCheckEndToEnd, QuittingWhileTheQuestionIsShownEndsTheProgramCleanly) {
  tls::Server server(tls::Certificates::Get().trusted, Announce);
  ASSERT_TRUE(server.Listening());
  const QString app = AppName("127.0.0.1");
  for (const auto& c : QuitWays()) {
    QFile::remove(PrefsFile(app));
    const auto [run, main] = StartCheckingAt(server.Origin());
    ASSERT_NE(main, 0UL);
    ASSERT_NE(WaitForWindow(run, kQuestionTitle), 0UL);
    c.quit(run, main);
    ExpectCleanExit(run);
    EXPECT_EQ(ReadLines(PrefsFile(app)), FreshPreferences()) << c.how;
    EXPECT_TRUE(Opened().isEmpty()) << c.how;
  }
}

TEST_F(UpdateCheckEndToEnd, TheWindowIsUsableWhileTheCheckWaitsAndQuittingThenEndsTheProgram) {
  // The server keeps the check waiting: a byte now and then, never the
  // whole reply.
  QList<QPointer<QSslSocket>> waiting;
  QTimer drip;
  QObject::connect(&drip, &QTimer::timeout, [&] {
    for (const auto& socket : waiting)
      if (socket) socket->write(" ");
  });
  drip.start(1000);
  tls::Server server(tls::Certificates::Get().trusted, [&](QSslSocket* socket, const QByteArray&) {
    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\ndocument.write('v3.6');");
    waiting << socket;
  });
  ASSERT_TRUE(server.Listening());
  const QString app = AppName("127.0.0.1");
  for (const auto& c : QuitWays()) {
    QFile::remove(PrefsFile(app));
    waiting.clear();
    const auto [run, main] = StartCheckingAt(server.Origin());
    ASSERT_NE(main, 0UL);
    EXPECT_GE(WaitForPage(main, kMaxMenuBar), 0.95) << "the page is not drawn while the check waits";
    ASSERT_TRUE(WaitUntil([&] { return !waiting.isEmpty(); }, kStartTimeoutMs)) << "no request came";
    ASSERT_EQ(waiting.size(), 1);
    ASSERT_TRUE(waiting[0] && waiting[0]->state() == QAbstractSocket::ConnectedState) << "the check no longer waits";

    // A menu command from the keyboard is served while the check waits.
    x_->Key(main, XK_comma, ControlMask);  // Edit > Preferences...
    const ::Window prefs = WaitForWindow(run, QStringLiteral("Preferences"));
    EXPECT_NE(prefs, 0UL) << c.how << ": the menu command waited for the check";
    EXPECT_TRUE(waiting[0] && waiting[0]->state() == QAbstractSocket::ConnectedState)
        << "the check ended before the command was served";
    if (prefs) {
      x_->RequestClose(prefs);
      EXPECT_TRUE(WaitUntil([&] { return x_->FindViewable(QStringLiteral("Preferences"), run->processId()) == 0; },
                            10000));
    }

    c.quit(run, main);
    EXPECT_FALSE(QuestionShownUntilTheEnd(run)) << c.how << ": a question came after the window was gone";
    ExpectCleanExit(run);
    EXPECT_EQ(ReadLines(PrefsFile(app)), FreshPreferences()) << c.how;
  }
}

// The maker's server out of reach: a port on which every connection is
// closed at once, before a word of TLS. The check asks, gets nothing, and
// the program goes on without a question.
TEST_F(UpdateCheckEndToEnd, WithoutAServerTheMainWindowShowsAndNothingElse) {
  QTcpServer refusing;
  int connections = 0;
  QObject::connect(&refusing, &QTcpServer::newConnection, [&] {
    while (QTcpSocket* socket = refusing.nextPendingConnection()) {
      ++connections;
      socket->abort();
      socket->deleteLater();
    }
  });
  ASSERT_TRUE(refusing.listen(QHostAddress::LocalHost, 0));
  const QString app = AppName("127.0.0.1");
  const auto [run, main] =
      StartCheckingAt(QStringLiteral("https://127.0.0.1:%1").arg(refusing.serverPort()), Page::Expected);
  ASSERT_NE(main, 0UL);
  EXPECT_TRUE(WaitUntil([&] { return connections > 0; }, kStartTimeoutMs)) << "the check asked nothing";
  // Longer than the check's time-out: a question would show by then.
  EXPECT_FALSE(WaitUntil([&] { return x_->FindViewable(kQuestionTitle, run->processId()) != 0; }, 6000))
      << "a question without a server";
  EXPECT_EQ(run->state(), QProcess::Running);
  x_->RequestClose(main);
  ExpectCleanExit(run);
  EXPECT_TRUE(Opened().isEmpty());
}

// With the check waiting for a server that does not answer, the user keeps a
// dialog open (the preferences, reached from the keyboard), closes the main
// window, and after the check has given up closes the dialog: the program
// ends, as it does whenever the last window the user can see closes.
TEST_F(UpdateCheckEndToEnd, ClosingTheLastWindowAfterTheCheckGaveUpEndsTheProgram) {
  QList<QPointer<QSslSocket>> waiting;
  tls::Server server(tls::Certificates::Get().trusted,
                     [&](QSslSocket* socket, const QByteArray&) { waiting << socket; });
  ASSERT_TRUE(server.Listening());
  const QString app = AppName("127.0.0.1");
  const auto [run, main] = StartCheckingAt(server.Origin());
  ASSERT_NE(main, 0UL);
  ASSERT_TRUE(WaitUntil([&] { return !waiting.isEmpty(); }, kStartTimeoutMs)) << "no request came";

  x_->Key(main, XK_comma, ControlMask);  // Edit > Preferences...
  const ::Window prefs = WaitForTitle(*x_, run, QStringLiteral("Preferences"));
  ASSERT_NE(prefs, 0UL) << "no preferences dialog";
  x_->RequestClose(main);
  ASSERT_TRUE(WaitUntil([&] { return x_->FindViewable(app, run->processId()) == 0; }, 15000))
      << "the main window did not close";

  // The check gives up and drops its connection.
  ASSERT_TRUE(WaitUntil([&] { return !waiting[0] || waiting[0]->state() != QAbstractSocket::ConnectedState; },
                        30000))
      << "the check did not give up";
  WaitUntil([] { return false; }, 1000);
  ASSERT_EQ(run->state(), QProcess::Running) << "the open dialog did not keep the program running";
  EXPECT_EQ(x_->FindViewable(kQuestionTitle, run->processId()), 0UL);

  x_->RequestClose(prefs);
  ExpectCleanExit(run);
  EXPECT_EQ(ReadLines(PrefsFile(app)), FreshPreferences());
}

}  // namespace
}  // namespace e2e
