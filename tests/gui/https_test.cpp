// The HTTPS client against real servers on 127.0.0.1 with certificates the
// test makes: what arrives, what is refused, and how long a request may
// take.
#include "gui_support.h"

#include "../tls_support.h"
#include "desktop/HTTPSocket.h"

#include <QElapsedTimer>
#include <QTimer>

namespace {

using tls::Certificates;
using tls::Server;

// Every case starts from a clean state, and SetUp registers only the test authority as an extra
// CA. Servers presenting certs.trusted can then verify, while the other identities cannot.
class HttpsTest : public CleanStateTest {
 protected:
  void SetUp() override {
    CleanStateTest::SetUp();
    // A fatal failure in SetUp stops the test before its body runs, so a missing certificate tool
    // gives one clear message instead of every case failing.
    ASSERT_TRUE(Certificates::Get().Valid()) << "cannot make test certificates with openssl";
    desktop::HTTPSocket::SetExtraCACertificates({Certificates::Get().authority});
  }

};

const QByteArray kVersionFile = "document.write('v3.6'); // caf\xc3\xa9";
// This body holds a byte that is not UTF-8, so its case goes through the replacement-character
// checks below.
const QByteArray kLatin1VersionFile = "/* \xa9 2026 Quillon */ document.write('v3.6');";

// Each row starts a fresh TLS server with one identity and one answer, fetches the same path with
// Get and compares the result. An empty expected value means Get must return an empty string,
// whatever the server sent.
TEST_F(HttpsTest, OnlyAWellBehavedServerWithAValidCertificateIsHeard) {
  const Certificates& certs = Certificates::Get();
  PageServer plain;
  plain.pages["/"] = kVersionFile;
  // A version file is tiny: one mebibyte is plenty.
  const QByteArray atLimit(1024 * 1024, 'x');
  // The limit is inclusive: a body of exactly 1024 × 1024 = 1,048,576 bytes arrives whole, and one
  // of 1,048,577 bytes gives nothing.
  const QByteArray overLimit(1024 * 1024 + 1, 'x');

  // The identity is held by reference; that is sound because Certificates::Get() owns it for the
  // whole loop.
  const struct Case {
    const char* what;
    const tls::Identity& identity;
    Server::Answer answer;
    QByteArray expected;
  } cases[] = {
      {"a trusted certificate for the host", certs.trusted,
       [](QSslSocket* s, const QByteArray&) { Server::Reply(s, "200 OK", kVersionFile); }, kVersionFile},
      {"a redirect to another https address", certs.trusted,
       [](QSslSocket* s, const QByteArray& line) {
         // The first request, for the version-file path, gets a 302 to /moved, and only the
         // follow-up request line gets the body. The trailing space keeps longer paths such as
         // /movedX from matching.
         if (line.startsWith("GET /moved "))
           Server::Reply(s, "200 OK", kVersionFile);
         else
           Server::Reply(s, "302 Found", "", "Location: /moved\r\n");
       },
       kVersionFile},
      {"a body at the size limit", certs.trusted,
       [&](QSslSocket* s, const QByteArray&) { Server::Reply(s, "200 OK", atLimit); }, atLimit},
      {"a certificate of an authority nobody trusts", certs.untrusted,
       [](QSslSocket* s, const QByteArray&) { Server::Reply(s, "200 OK", kVersionFile); }, ""},
      {"a certificate for another host", certs.otherHost,
       [](QSslSocket* s, const QByteArray&) { Server::Reply(s, "200 OK", kVersionFile); }, ""},
      {"an error status with a body", certs.trusted,
       [](QSslSocket* s, const QByteArray&) { Server::Reply(s, "404 Not Found", kVersionFile); }, ""},
      {"a server error", certs.trusted,
       [](QSslSocket* s, const QByteArray&) { Server::Reply(s, "500 Internal Server Error", kVersionFile); }, ""},
      {"a redirect loop", certs.trusted,
       [](QSslSocket* s, const QByteArray&) { Server::Reply(s, "302 Found", "", "Location: /again\r\n"); }, ""},
      {"a redirect to plain http", certs.trusted,
       [&](QSslSocket* s, const QByteArray&) {
         // The Location is an absolute http address on the plain server. The empty result,
         // together with the empty request list checked after the loop, shows the redirect is
         // neither followed nor sent.
         Server::Reply(s, "302 Found", "", "Location: " + plain.Base().toUtf8() + "/\r\n");
       },
       ""},
      // Bytes that are not UTF-8 cost themselves alone (each becomes U+FFFD),
      // before the marker, after it and cut off at the very end.
      {"a Latin-1 sign before the marker", certs.trusted,
       [](QSslSocket* s, const QByteArray&) { Server::Reply(s, "200 OK", kLatin1VersionFile); }, kLatin1VersionFile},
      {"bytes that are not UTF-8 after the marker", certs.trusted,
       [](QSslSocket* s, const QByteArray&) { Server::Reply(s, "200 OK", "document.write('v3.6'); \xff\xfe"); },
       "document.write('v3.6'); \xff\xfe"},
      {"a sequence cut off at the end", certs.trusted,
       [](QSslSocket* s, const QByteArray&) { Server::Reply(s, "200 OK", "ite('v3.6') \xe2\x82"); }, "ite('v3.6') \xe2\x82"},
      {"an error status with a body that is not UTF-8", certs.trusted,
       [](QSslSocket* s, const QByteArray&) { Server::Reply(s, "404 Not Found", kLatin1VersionFile); }, ""},
      {"a body over the size limit", certs.trusted,
       [&](QSslSocket* s, const QByteArray&) { Server::Reply(s, "200 OK", overLimit); }, ""},
      {"a body over the size limit without a declared length", certs.trusted,
       [&](QSslSocket* s, const QByteArray&) {
         // No Content-Length is given, so the body ends only at disconnect. The size limit must
         // therefore hold for bytes actually received, not just for a declared length.
         s->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + overLimit);
         s->disconnectFromHost();
       },
       ""},
  };
  // The server and socket are destroyed at the end of each iteration, so no connection carries
  // over into the next case.
  for (const Case& c : cases) {
    Server server(c.identity, c.answer);
    ASSERT_TRUE(server.Listening());
    desktop::HTTPSocket socket;
    // The 5 is the time-out that the never-answering test below measures as about five seconds.
    const QString body = socket.Get(server.Origin() + "/downloads/quillon/files/qlon-version.js", 5);
    socket.Close();
    // What the decoding must give: every byte that is not UTF-8 as U+FFFD.
    const QString expected = QString::fromUtf8(c.expected);
    EXPECT_EQ(body.size(), expected.size()) << c.what;
    // Uses == rather than EXPECT_EQ so the message can print the body through toStdString.
    EXPECT_TRUE(body == expected) << c.what << ": " << body.toStdString();
    // For bodies that are not valid UTF-8, this confirms the case really exercised replacement:
    // the marker text survived, and at least one U+FFFD is present.
    if (!expected.isEmpty() && !c.expected.isValidUtf8()) {
      EXPECT_TRUE(body.contains("ite('v3.6')")) << c.what;
      EXPECT_TRUE(body.contains(QChar::ReplacementCharacter)) << c.what;
    }
  }
  EXPECT_TRUE(plain.requests.isEmpty()) << "a plain http address was asked for";

  // Another scheme is never asked for at all.
  desktop::HTTPSocket socket;
  EXPECT_EQ(socket.Get(plain.Base() + "/", 5), QString());
  EXPECT_TRUE(plain.requests.isEmpty());
}

// The answer callback never replies, so the request is received and then left hanging. A 100 ms
// timer counts ticks while Get waits with Yield set: about 5000 / 100 = 50 are possible, and 30
// leaves room for a loaded machine.
TEST_F(HttpsTest, AServerThatNeverAnswersIsGivenUpAfterTheTimeOutWhileTheLoopRuns) {
  Server server(Certificates::Get().trusted, [](QSslSocket*, const QByteArray&) {});
  ASSERT_TRUE(server.Listening());
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(100);

  desktop::HTTPSocket socket;
  socket.Yield = true;
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(socket.Get(server.Origin() + "/", 5), QString());
  const qint64 elapsed = clock.elapsed();

  // Exactly one request arrives, so Get does not retry after the time-out.
  EXPECT_EQ(server.Requests().size(), 1);
  EXPECT_GE(elapsed, 4800);
  EXPECT_LE(elapsed, 8000);
  // Timers run whether or not the request yields to user input; that the
  // window takes keys and menu commands meanwhile is seen end to end, with
  // real input from the window system.
  EXPECT_GE(ticks, 30) << "the event loop did not run while the request waited";
}

// Headers promise 100000 bytes, and then one byte arrives every 200 ms, so only about 15 bytes
// come within the 3-second cap. The 1-second idle time-out never fires. Ending at 2800 ms or later
// shows the idle timer restarts on new data, and ending by 5000 ms shows the MaximumSeconds cap
// holds.
TEST_F(HttpsTest, AReplyThatKeepsTricklingEndsWithinTheOverallLimit) {
  // One byte every 200 ms: never idle for the one-second time-out.
  QTimer drip;
  // QPointer turns a socket the server has deleted into null instead of leaving a dangling
  // pointer, which the drip loop skips.
  QList<QPointer<QSslSocket>> open;
  QObject::connect(&drip, &QTimer::timeout, [&] {
    for (const auto& socket : open)
      if (socket) socket->write("x");
  });
  drip.start(200);
  // The answer never disconnects; it only queues the socket for the drip timer.
  Server server(Certificates::Get().trusted, [&](QSslSocket* s, const QByteArray&) {
    s->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nite('v3.6')");
    open << s;
  });
  ASSERT_TRUE(server.Listening());

  desktop::HTTPSocket socket;
  socket.Yield = true;
  socket.MaximumSeconds = 3;
  QElapsedTimer clock;
  clock.start();
  // A reply cut short by the cap gives an empty string, not the partial body.
  EXPECT_EQ(socket.Get(server.Origin() + "/", 1), QString());
  const qint64 elapsed = clock.elapsed();
  EXPECT_GE(elapsed, 2800) << "given up before the limit: the time-out must count from the last data";
  EXPECT_LE(elapsed, 5000);
}

}  // namespace
