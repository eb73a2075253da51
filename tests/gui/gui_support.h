#pragma once
// Shared pieces of the in-process tests: a fixture that starts the program
// the way the real start does (without running its event loop), and a tiny
// HTTP server on 127.0.0.1.
#include "app/App.h"
#include "app/Startup.h"
#include "desktop/Controls.h"
#include "desktop/Files.h"
#include "desktop/HTTPSocket.h"
#include "desktop/Services.h"
#include "desktop/Window.h"
#include "mainwindow/Window1.h"

#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QFont>
#include <QHostAddress>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <map>
#include <ostream>

// Readable failure messages for Qt values (found by argument lookup).
inline void PrintTo(const QSize& s, std::ostream* out) { *out << s.width() << "x" << s.height(); }
inline void PrintTo(const QColor& c, std::ostream* out) { *out << c.name(QColor::HexArgb).toStdString(); }
inline void PrintTo(const QRect& r, std::ostream* out) {
  *out << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}

// Serves fixed pages by path; every request line is recorded.
class PageServer : public QTcpServer {
 public:
  PageServer() {
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Answer(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
    listen(QHostAddress::LocalHost, 0);
  }
  QString Base() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }
  std::map<QString, QByteArray> pages;
  QStringList requests;

 private:
  void Answer(QTcpSocket* socket) {
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    if (!buffer.contains("\r\n\r\n")) return;
    const QString path = QString::fromUtf8(buffer.split(' ').value(1));
    requests << path;
    buffers_.erase(socket);
    auto it = pages.find(path);
    const QByteArray body = it != pages.end() ? it->second : QByteArray("<html><body>none</body></html>");
    socket->write("HTTP/1.1 " + QByteArray(it != pages.end() ? "200 OK" : "404 Not Found") +
                  "\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\n\r\n" + body);
    socket->disconnectFromHost();
  }
  std::map<QTcpSocket*, QByteArray> buffers_;
};

// Gives the main window's web view the keyboard focus, as a click would.
// Asked again until it holds: a busy system may not activate the window at
// the first request.
inline bool FocusWebView(class Window1& window) {
  return QTest::qWaitFor(
      [&] {
        window.activateWindow();
        window.URL()->View()->setFocus();
        return desktop::RectControl::FocusedControl() == window.URL();
      },
      10000);
}

// Closes the window as its close box does and waits until it has closed: a
// window with a web view closes once its page agrees.
inline bool CloseAndWait(desktop::Window& window) {
  QPointer<desktop::Window> closing(&window);
  window.Close();
  return QTest::qWaitFor([&] { return !closing || !closing->IsOpen(); }, 15000);
}

// The application font for one scope; the one before is put back after it,
// so cases that share the process do not see each other's font.
class FontScope {
 public:
  explicit FontScope(qreal pointSize) {
    QFont font = saved_;
    font.setPointSizeF(pointSize);
    QApplication::setFont(font);
  }
  ~FontScope() { QApplication::setFont(saved_); }

 private:
  QFont saved_ = QApplication::font();
};

// A second top-level window kind, standing in for a dialog left open.
class OtherWindow : public desktop::Window {
 public:
  static constexpr const char* kFullClassName = "OtherWindow.OtherWindow";
  OtherWindow() : desktop::Window(kFullClassName) {}

 protected:
  void Layout() override { ApplyDesignTimeProperties({{"Width", 300}, {"Height", 100}, {"Type", 8}}); }
};

// All cases run in one process: each starts and ends with the program and
// the layer as they are at start (no application object, pictures and menu
// bar not yet built, no hooks or overrides), whatever the case before it
// left behind.
class CleanStateTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProgramState(); }
  void TearDown() override { ResetProgramState(); }
};

class ProgramTest : public CleanStateTest {
 protected:
  void SetUp() override {
    CleanStateTest::SetUp();
    ASSERT_TRUE(prefsFolder.isValid());
    desktop::SpecialFolder::SetPreferencesFolder(prefsFolder.path());
    desktop::SetShowURLHook([this](const QString& address) { shown << address; });
    desktop::MessageDialog::SetHook([this](const QString& text) { messages << text; });
    // No request leaves the process unless a test sends it to its own server.
    desktop::HTTPSocket::SetAddressHook([](const QUrl&) { return QUrl(); });
  }
  void TearDown() override {
    ReleaseApplicationObject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    CleanStateTest::TearDown();
  }

  // The start-up steps before the event loop, with the application name
  // fixed as the open handler would derive it.
  class App& Start(const std::function<class App*()>& make = nullptr) {
    ProjectStartup(make);
    App().theApp = QStringLiteral("QuillonTest");
    App().theURL = App().theApp;
    return App();
  }

  QTemporaryDir prefsFolder;
  QStringList shown;
  QStringList messages;
};
