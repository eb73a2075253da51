// The update check at the end of the application's open handler, against
// HTTPS servers on 127.0.0.1 with certificates the test makes.
#include "gui_support.h"

#include "../tls_support.h"
#include "app/UpdateCheck.h"
#include "dialogs/Message.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWindow>

namespace {

using tls::Certificates;
using tls::Server;

class UpdateCheckTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    ASSERT_TRUE(Certificates::Get().Valid()) << "cannot make test certificates with openssl";
    desktop::HTTPSocket::SetExtraCACertificates({Certificates::Get().authority});
  }
  // The maker's server is this one.
  void Use(const Server& server) {
    const QUrl origin(server.Origin());
    desktop::HTTPSocket::SetAddressHook([origin](const QUrl& url) {
      QUrl mapped = url;
      mapped.setHost(origin.host());
      mapped.setPort(origin.port());
      return mapped;
    });
  }
  // A fresh application, as at every start.
  class App& Restart() {
    ReleaseApplicationObject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return Start();
  }
};

const QString kQuestion = "A new version (v3.6) is available. Would like to go to the download page?";

// Runs `act` once, as soon as the message dialog is shown modally.
void WhenAsked(QTimer& watch, std::function<void(class Message&)> act) {
  QObject::connect(&watch, &QTimer::timeout, [&watch, act] {
    auto* dialog = static_cast<class Message*>(App().GetImplicitWindow(Message::kFullClassName));
    if (!dialog || !dialog->IsModal()) return;
    watch.stop();
    act(*dialog);
    // A dialog that stays open fails the test, not hangs it.
    QTimer::singleShot(5000, [dialog = QPointer<class Message>(dialog)] {
      if (!dialog) return;
      ADD_FAILURE() << "the question stayed open";
      dialog->Close();
    });
  });
  watch.start(20);
}

// Presses `keys` where the keyboard focus is, as a user at the keyboard does.
void Keys(std::initializer_list<Qt::Key> keys) {
  for (const Qt::Key key : keys) QTest::keyClick(QApplication::focusWidget(), key);
}

// Moves the keyboard focus to `target` and presses `keys` there.
void KeysOn(QWidget* target, std::initializer_list<Qt::Key> keys) {
  target->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == target; }, 3000));
  Keys(keys);
}

void Announce(QSslSocket* socket, const QByteArray&) {
  tls::Server::Reply(socket, "200 OK", "document.write('v3.6');");
}

TEST_F(UpdateCheckTest, ANewerVersionIsOfferedOverTheMainWindowAndOKOpensTheDownloadPage) {
  Server server(Certificates::Get().trusted, Announce);
  ASSERT_TRUE(server.Listening());
  Use(server);
  const struct {
    const char* answer;
    std::function<void()> give;
    QStringList opened;
  } cases[] = {
      {"Enter", [] { Keys({Qt::Key_Return}); }, {DownloadPageAddress()}},
      {"Space on OK", [] { Keys({Qt::Key_Space}); }, {DownloadPageAddress()}},
      {"Tab to Cancel, Enter", [] { Keys({Qt::Key_Tab, Qt::Key_Return}); }, {}},
      {"Enter on Cancel", [] { KeysOn(Message().PushButton2()->Widget(), {Qt::Key_Enter}); }, {}},
      {"Space on Cancel", [] { KeysOn(Message().PushButton2()->Widget(), {Qt::Key_Space}); }, {}},
      {"Enter back on OK", [] { KeysOn(Message().PushButton1()->Widget(), {Qt::Key_Enter}); }, {DownloadPageAddress()}},
      {"Cancel", [] { QTest::mouseClick(Message().PushButton2()->Widget(), Qt::LeftButton); }, {}},
      {"the close box", [] { Message().close(); }, {}},
  };
  for (const auto& c : cases) {
    class App& app = Restart();
    shown.clear();
    bool asked = false;
    QTimer watch;
    WhenAsked(watch, [&](class Message& dialog) {
      asked = true;
      EXPECT_EQ(dialog.StaticText1()->Text().toStdString(), kQuestion.toStdString());
      EXPECT_TRUE(dialog.PushButton2()->Visible());
      EXPECT_TRUE(dialog.PushButton2()->Enabled());
      ASSERT_NE(dialog.windowHandle(), nullptr);
      EXPECT_EQ(dialog.windowHandle()->transientParent(), Window1().windowHandle()) << "not over the main window";
      EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
      // Focus settles once the dialog is active.
      EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == dialog.PushButton1()->Widget(); }, 3000))
          << c.answer << ": the focus is not on OK";
      c.give();
    });
    app.Event_Open();
    EXPECT_TRUE(asked) << c.answer;
    EXPECT_EQ(shown.join(" "), c.opened.join(" ")) << c.answer;
    EXPECT_EQ(app.msgOK, c.opened.isEmpty() ? 0 : 1) << c.answer;
    EXPECT_TRUE(Window1().Visible()) << c.answer;
    EXPECT_FALSE(app.Quitting()) << c.answer;
  }
  EXPECT_EQ(server.Requests().value(0), "GET /downloads/quillon/files/qlon-version.js HTTP/1.1");
}

// A version file is ASCII where it matters: a byte that is not UTF-8
// elsewhere (a Latin-1 copyright sign in a comment) must not hide the
// version from the check.
TEST_F(UpdateCheckTest, AVersionFileWithBytesThatAreNotUTF8StillOffersTheUpdate) {
  const struct {
    const char* what;
    QByteArray body;
  } cases[] = {
      {"a Latin-1 sign before the marker", "/* \xa9 2026 Quillon Software */\ndocument.write('v3.6');\n"},
      {"stray bytes on both sides", "\xff\xfe\x80 document.write('v3.6'); // caf\xe9 \xc3"},
  };
  for (const auto& c : cases) {
    Server server(Certificates::Get().trusted,
                  [body = c.body](QSslSocket* s, const QByteArray&) { tls::Server::Reply(s, "200 OK", body); });
    ASSERT_TRUE(server.Listening());
    Use(server);
    class App& app = Restart();
    shown.clear();
    QString question;
    QTimer watch;
    WhenAsked(watch, [&](class Message& dialog) {
      question = dialog.StaticText1()->Text();
      dialog.PushButton1()->Push();
    });
    app.Event_Open();
    EXPECT_EQ(question.toStdString(), kQuestion.toStdString()) << c.what;
    EXPECT_EQ(shown.join(" "), DownloadPageAddress()) << c.what;
  }
}

TEST_F(UpdateCheckTest, NothingIsAskedOnceTheMainWindowIsGoneOrTheApplicationIsEnding) {
  // The server answers late: the user acts first.
  QList<QPointer<QSslSocket>> waiting;
  Server server(Certificates::Get().trusted, [&](QSslSocket* socket, const QByteArray&) { waiting << socket; });
  ASSERT_TRUE(server.Listening());
  Use(server);

  const struct {
    const char* what;
    std::function<void()> act;
  } cases[] = {
      {"the main window closed while another window stays", [] { Window1().Close(); }},
      {"the application asked to end", [] { App().Quit(); }},
  };
  for (const auto& c : cases) {
    class App& app = Restart();
    // A window that keeps the application running without the main one.
    auto* other = new desktop::Window("Other.Other");
    other->Constructor();
    waiting.clear();
    QTimer::singleShot(300, &app, c.act);
    QTimer::singleShot(1000, &app, [&] {
      for (const auto& socket : waiting)
        if (socket) Announce(socket, {});
    });
    // A question shown all the same is noted and answered, so the test goes on.
    bool asked = false;
    QTimer watch;
    WhenAsked(watch, [&](class Message& dialog) {
      asked = true;
      dialog.Close();
    });
    app.Event_Open();
    EXPECT_FALSE(asked) << c.what;
    EXPECT_EQ(waiting.size(), 1) << c.what;
    EXPECT_TRUE(shown.isEmpty()) << c.what;
  }
}

}  // namespace
