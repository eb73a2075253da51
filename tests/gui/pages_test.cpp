// The main window's pages in the real web view: requests for new windows,
// page dialogs and downloads, driven by real clicks on the page.
#include "gui_support.h"

#include "desktop/HTMLViewer.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

// Answers each path with a raw HTTP response of the test's own making (a
// download, a reply cut off in its body).
class RawServer : public QTcpServer {
 public:
  RawServer() {
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
          buffer->append(socket->readAll());
          if (buffer->contains("\r\n\r\n")) Answer(socket, *buffer);
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
    listen(QHostAddress::LocalHost, 0);
  }
  QString Base() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }
  std::map<QString, QByteArray> responses;

  // An attachment; a Content-Length above the body's size makes a reply
  // that ends too soon.
  static QByteArray Attachment(const QByteArray& name, const QByteArray& body, int announcedLength = -1) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
           "Content-Disposition: attachment; filename=\"" +
           name + "\"\r\nConnection: close\r\nContent-Length: " +
           QByteArray::number(announcedLength < 0 ? body.size() : announcedLength) + "\r\n\r\n" + body;
  }

 private:
  void Answer(QTcpSocket* socket, const QByteArray& request) {
    const QString path = QString::fromUtf8(request.split(' ').value(1));
    auto it = responses.find(path);
    socket->write(it != responses.end() ? it->second
                                        : QByteArray("HTTP/1.1 404 Not Found\r\nConnection: close\r\n"
                                                     "Content-Length: 0\r\n\r\n"));
    socket->disconnectFromHost();
  }
};

class PagesTest : public ProgramTest {
 protected:
  void TearDown() override {
    desktop::HTMLViewer::SetNewWindowsBlocked(false);
    desktop::SetNoticeHook(nullptr);
    desktop::HTMLViewer::SetLoadHook(nullptr);
    ProgramTest::TearDown();
  }

  // Starts the program with the main window shown on `path` of the server,
  // once the page's title is `title`; the web view has the focus.
  class Window1& OpenMainWindow(const QString& path = "/plain", const QString& title = "plain") {
    server.pages["/plain"] = "<html><head><title>plain</title></head><body>plain</body></html>";
    class App& app = Start();
    app.theURL = server.Base() + path;
    class Window1& window = Window1();
    window.Show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.URL()->View()->title() == title; }, 30000))
        << "the page did not load: " << window.URL()->View()->title().toStdString();
    window.activateWindow();
    window.URL()->View()->setFocus();
    return window;
  }

  // Where the element that `selector` finds is shown in the view.
  static QPoint CenterOf(QWebEngineView* view, const QString& selector) {
    QVariant result;
    bool done = false;
    view->page()->runJavaScript(
        QStringLiteral("(function(){const r = document.querySelector('%1').getBoundingClientRect();"
                       "return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];})()")
            .arg(selector),
        [&](const QVariant& value) {
          result = value;
          done = true;
        });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    const QVariantList xy = result.toList();
    return xy.size() == 2 ? QPoint(xy[0].toInt(), xy[1].toInt()) : QPoint(-1, -1);
  }

  // A click of the user on the element: a real press and release in the
  // view, which the page counts as the user's own action.
  static void Click(QWebEngineView* view, const QString& selector, Qt::MouseButton button = Qt::LeftButton,
                    Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QPoint at = CenterOf(view, selector);
    ASSERT_GE(at.x(), 0) << "no element " << selector.toStdString();
    QWidget* input = view->focusProxy();
    ASSERT_NE(input, nullptr);
    QTest::mouseMove(input, at);
    QTest::mouseClick(input, button, modifiers, at);
  }

  // Waits until the page has made its requests: it sets its title to
  // `marker` after them.
  static void SettleAfter(QWebEngineView* view, const QString& marker) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->title() == marker; }, 15000)) << view->title().toStdString();
  }

  // Something that must not happen: true when `fault` comes true before the
  // deadline. Returns as soon as it does.
  static bool Happens(const std::function<bool()>& fault, int deadlineMs = kAbsenceDeadlineMs) {
    return QTest::qWaitFor(fault, deadlineMs);
  }
  static constexpr int kAbsenceDeadlineMs = 3000;

  PageServer server;
};

// ---------------------------------------------------------------------------
// New windows

const QByteArray kOpenerPage =
    "<html><head><title>opener</title></head><body style='margin:0'>"
    "<p><a id='blank' href='/tab' target='_blank'>new tab</a></p>"
    "<p><a id='plain' href='/elsewhere'>a link</a></p>"
    "<p><button id='popup' onclick=\"window.open('/popup', 'signin', 'width=300,height=200')\">sign in</button></p>"
    "<p><button id='script-tab' onclick=\"window.open('/scripted')\">script tab</button></p>"
    "<p><button id='many' onclick=\"for (let i = 0; i < 5; ++i) window.open('/popup', 'w' + i, "
    "'width=300,height=200')\">five</button></p>"
    "</body></html>";
const QByteArray kPopupPage =
    "<html><head><title>popup</title></head><body>"
    "<script>document.title = window.opener ? 'has opener' : 'no opener';</script></body></html>";

TEST_F(PagesTest, ANewTabOrWindowGoesToTheDefaultBrowserAndOnlyAScriptPopupOpensHere) {
  server.pages["/"] = kOpenerPage;
  server.pages["/popup"] = kPopupPage;
  class Window1& window = OpenMainWindow("/", "opener");
  QWebEngineView* view = window.URL()->View();
  class App& app = App();

  const struct {
    const char* what;
    const char* element;
    Qt::MouseButton button;
    Qt::KeyboardModifiers modifiers;
    const char* handedOver;
  } cases[] = {
      {"a target=_blank link", "#blank", Qt::LeftButton, Qt::NoModifier, "/tab"},
      {"Shift+click on a link", "#plain", Qt::LeftButton, Qt::ShiftModifier, "/elsewhere"},
      {"middle click on a link", "#plain", Qt::MiddleButton, Qt::NoModifier, "/elsewhere"},
      {"window.open without features", "#script-tab", Qt::LeftButton, Qt::NoModifier, "/scripted"},
  };
  for (const auto& c : cases) {
    shown.clear();
    Click(view, c.element, c.button, c.modifiers);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 15000)) << c.what;
    EXPECT_EQ(shown.value(0), server.Base() + c.handedOver) << c.what;
    EXPECT_EQ(app.WindowCount(), 1) << c.what << ": nothing opens in the program";
    EXPECT_EQ(view->url().path(), "/") << c.what << ": the main window stays on its page";
  }

  // A sign-in pop-up: a window of its own that keeps its opener.
  shown.clear();
  Click(view, "#popup");
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.WindowCount() == 2; }, 15000));
  desktop::Window* popup = app.Window(1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return popup->Title() == "has opener"; }, 15000)) << popup->Title().toStdString();
  EXPECT_NE(popup->Type(), 0) << "Close Window passes over pop-ups";
  EXPECT_EQ(QSize(int(popup->Width()), int(popup->Height())), QSize(300, 200)) << "the size the page asked for";
  EXPECT_TRUE(shown.isEmpty());
}

// The size a page asks for its pop-up is in pixels, as the page lays itself
// out for it: a larger desktop font does not change it.
TEST_F(PagesTest, APopupHasTheSizeThePageAskedForAtALargerFont) {
  const FontScope font(11);
  server.pages["/"] = kOpenerPage;
  server.pages["/popup"] = kPopupPage;
  class Window1& window = OpenMainWindow("/", "opener");
  ASSERT_GT(window.DesignScale().width(), 1.1) << "the font is not larger than the design font";
  Click(window.URL()->View(), "#popup");
  ASSERT_TRUE(QTest::qWaitFor([&] { return App().WindowCount() == 2; }, 15000));
  desktop::Window* popup = App().Window(1);
  EXPECT_EQ(popup->ContentSize(), QSize(300, 200));
  EXPECT_EQ(popup->ControlAs<desktop::HTMLViewer>("view")->View()->size(), QSize(300, 200));
}

TEST_F(PagesTest, APageCannotOpenWindowsTheUserDidNotAskFor) {
  // Sixty pop-ups and a tab on load, and more from a timer.
  server.pages["/flood"] =
      "<html><head><title>flood</title></head><body><script>"
      "for (let i = 0; i < 60; ++i) window.open('/popup?' + i, 'w' + i, 'width=200,height=200');"
      "window.open('/tab');"
      "setTimeout(() => { window.open('/popup?late', 'late', 'width=200,height=200');"
      " document.title = 'asked'; }, 200);"
      "</script></body></html>";
  server.pages["/popup"] = kPopupPage;
  class Window1& window = OpenMainWindow("/flood", "asked");
  SettleAfter(window.URL()->View(), "asked");
  EXPECT_FALSE(Happens([&] { return App().WindowCount() != 1 || !shown.isEmpty(); }))
      << App().WindowCount() << " windows; shown: " << shown.join(' ').toStdString();
}

TEST_F(PagesTest, OneClickOpensOnePopup) {
  server.pages["/"] = kOpenerPage;
  server.pages["/popup"] = kPopupPage;
  class Window1& window = OpenMainWindow("/", "opener");
  Click(window.URL()->View(), "#many");
  ASSERT_TRUE(QTest::qWaitFor([&] { return App().WindowCount() == 2; }, 15000));
  EXPECT_FALSE(Happens([&] { return App().WindowCount() > 2; })) << App().WindowCount() << " windows";
}

TEST_F(PagesTest, PopupsCloseWithTheMainWindowAndTheProgramEnds) {
  server.pages["/"] = kOpenerPage;
  server.pages["/popup"] = kPopupPage;
  class Window1& window = OpenMainWindow("/", "opener");
  class App& app = App();
  Click(window.URL()->View(), "#popup");
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.WindowCount() == 2; }, 15000));
  QPointer<desktop::Window> popup = app.Window(1);

  window.Close();
  // The main window's page agrees, then the pop-up's, which closes with it.
  EXPECT_TRUE(QTest::qWaitFor([&] { return app.Quitting(); }, 15000)) << "the pop-up kept the program running";
  EXPECT_EQ(app.WindowCount(), 0);
  EXPECT_TRUE(popup.isNull() || !popup->IsOpen());
}

TEST_F(PagesTest, WhileBlockedNoRequestOpensAWindowAndAfterwardsTheyDoAgain) {
  server.pages["/"] = kOpenerPage;
  server.pages["/popup"] = kPopupPage;
  server.pages["/marker"] = "<html><head><title>marker</title></head></html>";
  class Window1& window = OpenMainWindow("/", "opener");
  QWebEngineView* view = window.URL()->View();
  class App& app = App();

  desktop::HTMLViewer::SetNewWindowsBlocked(true);
  Click(view, "#popup");
  Click(view, "#blank");
  Click(view, "#plain", Qt::LeftButton, Qt::ShiftModifier);
  EXPECT_FALSE(Happens([&] { return app.WindowCount() != 1 || !shown.isEmpty(); }))
      << app.WindowCount() << " windows; shown: " << shown.join(' ').toStdString();

  desktop::HTMLViewer::SetNewWindowsBlocked(false);
  Click(view, "#blank");
  EXPECT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 15000));
  Click(view, "#popup");
  EXPECT_TRUE(QTest::qWaitFor([&] { return app.WindowCount() == 2; }, 15000));
}

TEST_F(PagesTest, AMainWindowBuiltAgainLoadsItsPageOnce) {
  server.pages["/Page"] = "<html><head><title>page</title></head><body>page</body></html>";
  class App& app = Start();
  app.theURL = server.Base() + "/Page";
  // The main window closes while a dialog stays open; a changed address then
  // builds a new main window.
  (void)desktop::ImplicitInstance<OtherWindow>();
  ASSERT_TRUE(CloseAndWait(Window1()));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  server.requests.clear();
  QStringList loads;
  desktop::HTMLViewer::SetLoadHook([&](desktop::HTMLViewer*, const QString& address) { loads << address; });

  app.toonURL();
  desktop::HTMLViewer::SetLoadHook(nullptr);
  class Window1& window = Window1();
  EXPECT_TRUE(window.Visible());
  EXPECT_EQ(window.Title(), app.theURL);
  EXPECT_EQ(loads, QStringList{app.theURL});
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.URL()->View()->title() == "page"; }, 30000));
  EXPECT_EQ(server.requests.count("/Page"), 1) << server.requests.join(' ').toStdString();
}

// ---------------------------------------------------------------------------
// Page dialogs

// The page dialog the window shows, if any.
QDialog* ShownPageDialog(desktop::Window* window) {
  if (!window) return nullptr;
  for (QDialog* dialog : window->findChildren<QDialog*>())
    if (dialog->isVisible()) return dialog;
  return nullptr;
}

// Acts as the user on each page dialog that shows. A page dialog waits with
// the event loop running, nested inside whatever the test was waiting for,
// so the user's part is played from a timer.
class User : public QObject {
 public:
  User(desktop::Window* window, std::function<void(QDialog*)> act) : window_(window), act_(std::move(act)) {
    timer_.callOnTimeout(this, [this] {
      QDialog* dialog = ShownPageDialog(window_);
      if (!dialog || dialog == last_) return;
      last_ = dialog;
      ++dialogs;
      act_(dialog);
    });
    timer_.start(50);
  }
  int dialogs = 0;

 private:
  QPointer<desktop::Window> window_;
  std::function<void(QDialog*)> act_;
  QPointer<QDialog> last_;
  QTimer timer_;
};

// A page that asks again as soon as it is answered.
class PageDialogLoop : public PagesTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(PageDialogLoop, NeverKeepsTheWindowFromClosing) {
  server.pages["/ask"] = QByteArray("<html><head><title>asking</title></head><body><script>"
                                    "setTimeout(() => { for (;;) ") +
                         GetParam() + "; }, 0);</script></body></html>";
  class Window1& window = OpenMainWindow("/ask", "asking");
  class App& app = App();
  QPointer<desktop::Window> main(&window);
  QWidget* modalWhileShown = nullptr;
  QString title;
  // The first dialog is answered, the page asks again, and then the user
  // closes the window.
  User user(&window, [&](QDialog* dialog) {
    if (user.dialogs == 1) {
      modalWhileShown = QApplication::activeModalWidget();
      title = dialog->windowTitle();
      dialog->accept();
    } else if (main) {
      main->Close();
    }
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.Quitting(); }, 30000))
      << "the window did not close; page dialogs shown: " << user.dialogs;
  EXPECT_EQ(user.dialogs, 2);
  // A modal box would block the window: the window system's close requests
  // and the menu bar would not reach it.
  EXPECT_EQ(modalWhileShown, nullptr) << "the page dialog blocks the window";
  EXPECT_TRUE(title.startsWith("127.0.0.1:")) << title.toStdString();
  EXPECT_EQ(app.WindowCount(), 0);
  EXPECT_FALSE(Happens([] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<QDialog*>(w) && w->isVisible()) return true;
    return false;
  })) << "a page dialog is still shown";
}

INSTANTIATE_TEST_SUITE_P(AlertConfirmPrompt, PageDialogLoop,
                         ::testing::Values("alert('again')", "confirm('again?')", "prompt('again?', 'x')"));

TEST_F(PagesTest, PageDialogsAnswerThePage) {
  const struct {
    const char* script;
    bool accept;
    const char* typed;  // for a prompt
    const char* title;  // what the page makes of the answer
  } cases[] = {
      {"String(confirm('<b>sure?</b>'))", true, nullptr, "true"},
      {"String(confirm('<b>sure?</b>'))", false, nullptr, "false"},
      {"String(prompt('<b>name?</b>', 'quill'))", true, nullptr, "quill"},
      {"String(prompt('<b>name?</b>', 'quill'))", true, "Quillon", "Quillon"},
      {"String(prompt('<b>name?</b>', 'quill'))", false, nullptr, "null"},
      {"(alert('<b>note</b>'), 'after')", true, nullptr, "after"},
  };
  class Window1& window = OpenMainWindow();
  QWebEngineView* view = window.URL()->View();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    QString shownText;
    Qt::TextFormat format = Qt::AutoText;
    User user(&window, [&](QDialog* dialog) {
      if (auto* label = dialog->findChild<QLabel*>()) {
        shownText = label->text();
        format = label->textFormat();
      }
      if (c.typed) dialog->findChild<QLineEdit*>()->setText(c.typed);
      if (c.accept) dialog->accept();
      else dialog->reject();
    });
    server.pages["/ask"] = QByteArray("<html><head><title>asking</title></head><body><script>"
                                      "setTimeout(() => { document.title = ") +
                           c.script + "; }, 0);</script></body></html>";
    view->load(QUrl(server.Base() + "/ask"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->title() == c.title; }, 15000)) << view->title().toStdString();
    EXPECT_EQ(user.dialogs, 1);
    // The page's text is shown as it is, never as markup.
    EXPECT_TRUE(shownText.startsWith("<b>")) << shownText.toStdString();
    EXPECT_EQ(format, Qt::PlainText);
  }
}

// ---------------------------------------------------------------------------
// Closing a window whose page has unsaved work

// A page that asks before it is left once the user has typed into it. It
// has a link, and a button that opens a second window on the same page.
const QByteArray kEditorPage =
    "<html><head><title>editor</title></head><body><textarea id='text' autofocus></textarea>"
    "<a id='next' href='/next'>next</a>"
    "<button id='second' onclick=\"window.open('/editor', 'second', 'width=300,height=200')\">second</button><script>"
    "document.addEventListener('keydown', () => {"
    "  window.addEventListener('beforeunload', e => { e.preventDefault(); e.returnValue = ''; });"
    "  document.title = 'edited';"
    "});</script></body></html>";

class ClosingTest : public PagesTest {
 protected:
  // The main window on the editor page, typed into.
  class Window1& EditedMainWindow() {
    server.pages["/editor"] = kEditorPage;
    class Window1& window = OpenMainWindow("/editor", "editor");
    EXPECT_TRUE(FocusWebView(window));
    Edit(window.URL()->View());
    return window;
  }

  // The user types into the page in `view`.
  static void Edit(QWebEngineView* view) {
    Click(view, "#text");
    QTest::keyClick(view->focusProxy(), Qt::Key_A);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->title() == "edited"; }, 15000)) << view->title().toStdString();
  }

};

// The user's answer to the question, and what a close request does while it
// is on the screen.
struct LeaveAnswer {
  const char* what;
  std::function<void(QDialog*)> answer;
  bool leaves;
  // How long the user takes to answer.
  int thinkMs = 0;
};

TEST_F(ClosingTest, AnEditedPageAsksBeforeItsWindowClosesAndOnlyLeavingClosesIt) {
  const LeaveAnswer answers[] = {
      // Longer than a page gets to answer: the question on the screen holds
      // the window.
      {"the question's close box, late", [](QDialog* dialog) { dialog->close(); }, false,
       desktop::Window::kPageCloseDeadlineMs + 1000},
      {"Escape", [](QDialog* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); }, false},
      {"\"Stay\"",
       [](QDialog* dialog) {
         for (QPushButton* button : dialog->findChildren<QPushButton*>())
           if (button->text() == "Stay") button->click();
       },
       false},
      {"Enter", [](QDialog* dialog) { QTest::keyClick(dialog, Qt::Key_Return); }, true},
  };
  class Window1& window = EditedMainWindow();
  class App& app = App();
  QPointer<desktop::Window> main(&window);
  for (const LeaveAnswer& c : answers) {
    SCOPED_TRACE(c.what);
    QString title, text, defaultButton;
    QStringList captions;
    bool openWhileAsked = false;
    User user(main, [&](QDialog* dialog) {
      title = dialog->windowTitle();
      if (auto* label = dialog->findChild<QLabel*>()) text = label->text();
      for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        captions << button->text();
        if (button->isDefault()) defaultButton = button->text();
      }
      // Asked again while the question is up: nothing closes behind the
      // user's back.
      main->Close();
      app.ChooseMenuItem("FileClose");
      if (c.thinkMs) QTest::qWait(c.thinkMs);
      openWhileAsked = main && main->IsOpen() && !app.Quitting();
      c.answer(dialog);
    });
    // Close Window (Ctrl+W) goes the same way as the close box.
    app.ChooseMenuItem("FileClose");
    if (c.leaves) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return app.Quitting(); }, 15000)) << "leaving did not close the window";
      EXPECT_TRUE(!main || !main->IsOpen());
    } else {
      ASSERT_TRUE(QTest::qWaitFor([&] { return user.dialogs == 1 && !ShownPageDialog(main); }, 15000));
      QTest::qWait(300);
      ASSERT_TRUE(main && main->IsOpen()) << "staying closed the window";
      EXPECT_FALSE(main->ClosePending());
      EXPECT_FALSE(app.Quitting());
    }
    EXPECT_EQ(user.dialogs, 1) << "the question was not asked once";
    EXPECT_TRUE(openWhileAsked);
    EXPECT_EQ(title, "Leave page?");
    EXPECT_EQ(text, "Changes you made may not be saved.");
    captions.sort();
    EXPECT_EQ(captions, QStringList({"Leave", "Stay"}));
    EXPECT_EQ(defaultButton, "Leave");
  }
}

// The two windows' pages share one process: while the main window's page
// asks, the second window's page cannot even be asked. Its close waits for
// the answer, however long the user takes, and its page is asked then.
TEST_F(ClosingTest, WhileOneWindowAsksACloseOfAnotherWaitsAndIsAskedInTurn) {
  class Window1& window = EditedMainWindow();
  class App& app = App();
  Click(window.URL()->View(), "#second");
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.WindowCount() == 2; }, 15000)) << "no second window";
  QPointer<desktop::Window> main(&window), second(app.Window(1));
  auto* secondView = second->ControlAs<desktop::HTMLViewer>("view")->View();
  ASSERT_TRUE(QTest::qWaitFor([&] { return secondView->title() == "editor"; }, 15000));
  second->activateWindow();
  Edit(secondView);

  bool secondOpenWhileAsked = false, secondAskedMeanwhile = true;
  User mainUser(main, [&](QDialog* dialog) {
    second->Close();
    QTest::qWait(desktop::Window::kPageCloseDeadlineMs + 1000);
    secondOpenWhileAsked = second && second->IsOpen();
    secondAskedMeanwhile = ShownPageDialog(second) != nullptr;
    dialog->reject();
  });
  User secondUser(second, [](QDialog* dialog) { dialog->accept(); });
  main->Close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !second || !second->IsOpen(); }, 30000))
      << "the second window did not close";
  EXPECT_TRUE(secondOpenWhileAsked) << "the second window closed unasked";
  EXPECT_FALSE(secondAskedMeanwhile);
  EXPECT_EQ(mainUser.dialogs, 1);
  EXPECT_EQ(secondUser.dialogs, 1) << "the second window's page was not asked in its turn";
  EXPECT_TRUE(main && main->IsOpen()) << "staying closed the main window";
  EXPECT_FALSE(app.Quitting());
}

// The page's own question when a link is followed is on the screen when the
// window is asked to close. Staying on the page, the close asks in its
// turn, and leaving then closes the window.
TEST_F(ClosingTest, AfterStayingAtALinksQuestionLeavingAtTheClosesQuestionCloses) {
  class Window1& window = EditedMainWindow();
  class App& app = App();
  QPointer<desktop::Window> main(&window);
  User user(main, [&](QDialog* dialog) {
    if (user.dialogs == 1) {
      main->Close();
      dialog->reject();
    } else {
      dialog->accept();
    }
  });
  Click(window.URL()->View(), "#next");
  EXPECT_TRUE(QTest::qWaitFor([&] { return app.Quitting(); }, 15000)) << "leaving did not close the window";
  EXPECT_EQ(user.dialogs, 2);
  EXPECT_EQ(server.requests.count("/next"), 0) << "staying left the page";
}

TEST_F(ClosingTest, APageThatDoesNotAskClosesWithoutAQuestion) {
  const struct {
    const char* what;
    const char* script;
    int withinMs;
  } cases[] = {
      {"no handler", "", 2000},
      // The engine asks only for a page the user has used.
      {"a handler on a page the user never touched",
       "window.addEventListener('beforeunload', e => { e.preventDefault(); e.returnValue = ''; });", 2000},
      // A handler that never returns holds the window for a moment only.
      {"a handler that hangs", "window.addEventListener('beforeunload', () => { for (;;) {} });",
       desktop::Window::kPageCloseDeadlineMs + 3000},
      // A page busy for good cannot even be asked.
      {"a page that never returns", "setTimeout(() => { for (;;) {} }, 100);",
       desktop::Window::kPageCloseDeadlineMs + 3000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server.pages["/page"] = QByteArray("<html><head><title>page</title></head><body><script>") + c.script +
                            "</script></body></html>";
    class Window1& window = OpenMainWindow("/page", "page");
    class App& app = App();
    User user(&window, [](QDialog* dialog) { dialog->reject(); });
    QElapsedTimer clock;
    clock.start();
    window.Close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.Quitting(); }, 30000)) << "the window did not close";
    EXPECT_LT(clock.elapsed(), c.withinMs);
    EXPECT_EQ(user.dialogs, 0) << "a question was asked";
    ReleaseApplicationObject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// ---------------------------------------------------------------------------
// Downloads

class DownloadsTest : public PagesTest {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    ASSERT_TRUE(folder.isValid());
    desktop::SetNoticeHook([this](const QString& text) { notices << text; });
  }
  // Points the user's download folder at `path` (as the desktop's user
  // folders file does).
  static bool SetDownloadFolder(const QString& path) {
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    QDir().mkpath(config);
    QFile dirs(QDir(config).filePath("user-dirs.dirs"));
    if (!dirs.open(QIODevice::WriteOnly)) return false;
    dirs.write("XDG_DOWNLOAD_DIR=\"" + path.toUtf8() + "\"\n");
    dirs.close();
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) == path;
  }
  static QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }

  RawServer files;
  QTemporaryDir folder;
  QStringList notices;
};

TEST_F(DownloadsTest, AFileIsSavedUnderAFreeNameAndTheUserIsToldWhere) {
  const QString downloads = folder.filePath("Downloads");
  ASSERT_TRUE(QDir().mkpath(downloads));
  ASSERT_TRUE(SetDownloadFolder(downloads));
  // Files of that name are there already and stay as they are.
  for (const char* name : {"report.txt", "report (1).txt"}) {
    QFile old(QDir(downloads).filePath(name));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
  }
  files.responses["/report"] = RawServer::Attachment("report.txt", "the new report");
  class Window1& window = OpenMainWindow();
  window.URL()->View()->load(QUrl(files.Base() + "/report"));

  ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.isEmpty(); }, 30000)) << "the user was told nothing";
  const QString saved = QDir(downloads).filePath("report (2).txt");
  EXPECT_EQ(Read(saved), "the new report");
  EXPECT_TRUE(notices.value(0).contains(saved)) << notices.value(0).toStdString();
  EXPECT_EQ(Read(QDir(downloads).filePath("report.txt")), "old");
  EXPECT_EQ(Read(QDir(downloads).filePath("report (1).txt")), "old");
}

TEST_F(DownloadsTest, AFailedDownloadIsReportedAsFailed) {
  const QString downloads = folder.filePath("Downloads");
  ASSERT_TRUE(QDir().mkpath(downloads));
  {
    QFile blocker(folder.filePath("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }
  const struct {
    const char* what;
    QString folder;
    QByteArray response;
  } cases[] = {
      // The server promises more than it sends and hangs up.
      {"cut off", downloads, RawServer::Attachment("cut.bin", "only a part", 100000)},
      // The download folder cannot be made: a file stands in its way.
      {"no folder", folder.filePath("not-a-folder/Downloads"), RawServer::Attachment("nowhere.bin", "data")},
  };
  class Window1& window = OpenMainWindow();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    notices.clear();
    ASSERT_TRUE(SetDownloadFolder(c.folder));
    files.responses["/file"] = c.response;
    window.URL()->View()->load(QUrl(files.Base() + "/file"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.isEmpty(); }, 30000)) << "the failure was not reported";
    EXPECT_TRUE(notices.value(0).contains("failed")) << notices.value(0).toStdString();
    EXPECT_FALSE(notices.value(0).startsWith("Downloaded")) << notices.value(0).toStdString();
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Permissions

// The program grants a page none of the powers that browsers ask the user
// for: each request is refused at once, as after the user's "Block", and the
// page goes on. Asked from a click, as pages do.
TEST_F(PagesTest, APagesPermissionRequestsAreRefusedAtOnce) {
  const struct {
    const char* what;
    const char* request;  // a promise of what the page makes of the answer
    const char* outcome;
  } cases[] = {
      {"notifications", "Notification.requestPermission()", "denied"},
      {"location",
       "new Promise(r => navigator.geolocation.getCurrentPosition(() => r('granted'), e => r('error ' + e.code)))",
       "error 1"},
      {"microphone", "navigator.mediaDevices.getUserMedia({audio: true}).then(() => 'granted', e => e.name)",
       "NotAllowedError"},
      {"camera", "navigator.mediaDevices.getUserMedia({video: true}).then(() => 'granted', e => e.name)",
       "NotAllowedError"},
      {"camera and microphone",
       "navigator.mediaDevices.getUserMedia({audio: true, video: true}).then(() => 'granted', e => e.name)",
       "NotAllowedError"},
      {"screen", "navigator.mediaDevices.getDisplayMedia({video: true}).then(() => 'granted', e => e.name)",
       "NotAllowedError"},
      {"pointer lock",
       "new Promise(r => { document.onpointerlockchange = () => r('locked');"
       " document.onpointerlockerror = () => r('refused'); document.body.requestPointerLock(); })",
       "refused"},
      {"full screen", "document.documentElement.requestFullscreen().then(() => 'granted', e => e.name)",
       "TypeError"},
  };
  class Window1& window = OpenMainWindow();
  QWebEngineView* view = window.URL()->View();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server.pages["/asks"] = QByteArray("<html><head><title>asking</title></head><body style='margin:0'>"
                                       "<button id='ask' style='width:300px;height:100px'>ask</button><script>"
                                       "document.getElementById('ask').onclick = () => { document.title = 'asked';"
                                       " Promise.resolve(") +
                            c.request + ").then(outcome => { document.title = String(outcome); }); };</script></body></html>";
    view->load(QUrl(server.Base() + "/asks"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->title() == "asking"; }, 15000)) << view->title().toStdString();
    ASSERT_TRUE(FocusWebView(window));
    Click(view, "#ask");
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->title() != "asking"; }, 10000)) << "the click did not reach the page";
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->title() != "asked"; }, 10000)) << "the page has no answer";
    EXPECT_EQ(view->title().toStdString(), c.outcome);
  }
}

// A page's print() does nothing: nothing opens, and the page goes on.
TEST_F(PagesTest, APagesPrintDoesNothing) {
  server.pages["/print"] = "<html><head><title>printing</title></head><body>"
                           "<script>setTimeout(() => { window.print(); document.title = 'after print'; }, 0);</script>"
                           "</body></html>";
  class Window1& window = OpenMainWindow("/print", "after print");
  EXPECT_FALSE(Happens([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w != &window) return true;
    return false;
  })) << "print opened a window";
}
