// The real program under a window manager, closing windows whose pages hold
// unsaved work: a page's question whether to leave it, a second window of
// the page's own asked in its turn, a close after a link's question, and a
// second start of the program while a question is on the screen or after
// the main window has closed.
#include "e2e_support.h"

#include <X11/keysym.h>

namespace e2e {
namespace {

// Every address of the server gets this page, named by its path ("main" at
// "/"). A typed key is unsaved work: from the first one on, the page asks
// before it is left. "o" opens a second window of the page (a pop-up of a
// given size), "l" follows a link, "n" shows an alert; none of these
// counts as work.
const QByteArray kEditorPage =
    "<!DOCTYPE html><html><head><title>page</title></head><body>"
    "<textarea autofocus></textarea><a id='link' href='/next'>next</a><script>"
    "const name = location.pathname === '/' ? 'main' : location.pathname.slice(1);"
    "document.title = name;"
    "let edited = false;"
    "document.addEventListener('keydown', e => {"
    "  if (e.key === 'o') return window.open('/second', 'second', 'width=420,height=320');"
    "  if (e.key === 'l') return document.getElementById('link').click();"
    "  if (e.key === 'n') return alert('note');"
    "  if (edited) return;"
    "  edited = true;"
    "  window.addEventListener('beforeunload', e => { e.preventDefault(); e.returnValue = ''; });"
    "  fetch('/typed/' + name);"
    "});</script></body></html>";

const QString kLeaveQuestion = QStringLiteral("Leave page?");

class ClosingEndToEnd : public EndToEnd {
 protected:
  void SetUp() override {
    EndToEnd::SetUp();
    ASSERT_NE(UsePrivateDisplay(QSize(1280, 1024), true), nullptr) << "no display with a window manager";
    server_.SetPage(kEditorPage);
  }

  // Types into the page named `name` in `w` until the page has taken a
  // key: from then on it asks before it is left.
  bool Edit(::Window w, const QString& name) {
    const QString typed = QStringLiteral("GET /typed/") + name + QLatin1Char(' ');
    const auto count = [&] { return server_.Requests().filter(typed).size(); };
    const qsizetype before = count();
    return WaitUntil(
        [&] {
          if (count() > before) return true;
          x_->Key(w, XK_a);
          return false;
        },
        kStartTimeoutMs);
  }

  // The main window on an edited page.
  Started StartEdited(const QString& app) {
    const Started started = StartShown(app, Page::NotAwaited);
    if (started.window && !Edit(started.window, QStringLiteral("main"))) {
      ADD_FAILURE() << "the page did not take the typed key";
      return {started.run, 0};
    }
    return started;
  }

  // The question whether to leave the page of `owner`, once it shows; 0
  // when none shows within `timeoutMs`.
  ::Window QuestionOver(QProcess* run, ::Window owner, int timeoutMs = 15000) {
    ::Window found = 0;
    WaitUntil(
        [&] {
          const ::Window question = x_->FindViewable(kLeaveQuestion, run->processId());
          found = question && x_->TransientFor(question) == owner ? question : 0;
          return found != 0 || run->state() == QProcess::NotRunning;
        },
        timeoutMs);
    return found;
  }

  // The main window on an edited page and its second window, edited too.
  struct TwoWindows {
    QProcess* run = nullptr;
    ::Window main = 0, second = 0;
  };
  TwoWindows StartTwoEdited(const QString& app) {
    const auto [run, main] = StartEdited(app);
    if (!main) return {};
    x_->Key(main, XK_o);
    const ::Window second = WaitForTitle(*x_, run, QStringLiteral("second"), kStartTimeoutMs);
    if (!second) {
      ADD_FAILURE() << "the page's second window did not open";
      return {};
    }
    if (!Edit(second, QStringLiteral("second"))) {
      ADD_FAILURE() << "the second window's page did not take the typed key";
      return {};
    }
    return {run, main, second};
  }

  // Ends what a case that failed left running: the next case starts the
  // same name again.
  void EndLeftOver() {
    for (auto& run : runs_) {
      if (run->state() == QProcess::NotRunning) continue;
      run->kill();
      run->waitForFinished(10000);
    }
  }

  void CloseInTurn(bool mainFirst);
  void KeepTheKeyboard(const std::function<::Window(QProcess*, ::Window)>& open);

  // Longer than a page that does not answer may hold its window.
  static constexpr int kLongerThanTheDeadlineMs = 6000;
};

// The two windows' pages share one process: while one of them asks, the
// other cannot even be asked. A close of the other waits for the answer
// and is asked then; nothing closes unasked, whichever asks first.
TEST_F(ClosingEndToEnd, WhileOneWindowAsksACloseOfAnotherWaitsAndIsAskedInTurn) {
  for (const bool mainFirst : {true, false}) {
    SCOPED_TRACE(mainFirst ? "the main window asks first" : "the second window asks first");
    CloseInTurn(mainFirst);
    EndLeftOver();
  }
}

void ClosingEndToEnd::CloseInTurn(bool mainFirst) {
  const TwoWindows two = StartTwoEdited(AppName("127.0.0.1"));
  ASSERT_NE(two.second, 0UL);
  const ::Window first = mainFirst ? two.main : two.second;
  const ::Window then = mainFirst ? two.second : two.main;

  x_->RequestClose(first);
  const ::Window asked = QuestionOver(two.run, first);
  ASSERT_NE(asked, 0UL) << "no question before leaving the page";
  // The user clicks the other window's close box: the window comes to the
  // front, and the question that its close waits for comes back over it.
  x_->Activate(then);
  ASSERT_TRUE(WaitUntil([&] { return x_->ActiveWindow() == then; }, 5000));
  x_->RequestClose(then);
  EXPECT_FALSE(WaitUntil([&] { return !x_->Viewable(then); }, kLongerThanTheDeadlineMs))
      << "the other window closed unasked";
  EXPECT_TRUE(x_->Viewable(asked));
  EXPECT_EQ(x_->ActiveWindow(), asked) << "the question that the close waits for is not in front";

  // Staying at the first question, the other window's page is asked.
  x_->Key(asked, XK_Escape);
  const ::Window next = QuestionOver(two.run, then);
  ASSERT_NE(next, 0UL) << "the waiting close did not ask its page";
  EXPECT_TRUE(x_->Viewable(first)) << "staying closed the window";
  x_->Key(next, XK_Return);
  EXPECT_TRUE(WaitUntil([&] { return !x_->Viewable(then); }, 15000)) << "leaving did not close the window";

  if (mainFirst) {
    // The main window stayed, its page still edited.
    ASSERT_TRUE(x_->Viewable(two.main));
    x_->RequestClose(two.main);
    const ::Window last = QuestionOver(two.run, two.main);
    ASSERT_NE(last, 0UL);
    x_->Key(last, XK_Return);
  } else {
    // The second window closes with the main window; its page asks.
    const ::Window last = QuestionOver(two.run, two.second);
    ASSERT_NE(last, 0UL);
    x_->Key(last, XK_Return);
  }
  ExpectCleanExit(two.run);
}

// The page's own question when a link is followed is up when the user
// closes the window. Staying on the page, the close asks in its turn, and
// leaving then closes the window.
TEST_F(ClosingEndToEnd, AfterStayingAtALinksQuestionLeavingAtTheClosesQuestionCloses) {
  const auto [run, main] = StartEdited(AppName("127.0.0.1"));
  ASSERT_NE(main, 0UL);
  x_->Key(main, XK_l);
  const ::Window link = QuestionOver(run, main);
  ASSERT_NE(link, 0UL) << "following the link did not ask";
  x_->RequestClose(main);
  x_->Key(link, XK_Escape);
  ASSERT_TRUE(WaitUntil([&] { return !x_->Viewable(link); }, 15000));

  const ::Window close = QuestionOver(run, main);
  ASSERT_NE(close, 0UL) << "the close did not ask";
  EXPECT_FALSE(server_.Received(QStringLiteral("GET"), QStringLiteral("/next"))) << "staying left the page";
  x_->Key(close, XK_Return);
  ExpectCleanExit(run);
}

// A window that takes the keyboard, for a question or as a modal window,
// keeps it when the program is started again: the running one comes to
// the front with that window on top and active, and the user's next key
// goes there.
TEST_F(ClosingEndToEnd, ASecondStartLeavesTheKeyboardWithTheOpenQuestion) {
  const QString app = AppName("127.0.0.1");
  // Enter answers each.
  const struct {
    const char* what;
    std::function<::Window(QProcess*, ::Window)> open;
  } cases[] = {
      {"the question whether to leave the page",
       [&](QProcess* run, ::Window main) {
         x_->RequestClose(main);
         const ::Window question = QuestionOver(run, main);
         // As the other questions: a close box, and no maximise button
         // for a window of a fixed size.
         EXPECT_TRUE(x_->MayClose(question));
         EXPECT_FALSE(x_->MayMaximize(question)) << "the question offers to maximise";
         return question;
       }},
      {"the page's alert",
       [&](QProcess* run, ::Window main) {
         x_->Key(main, XK_n);
         return WaitForTitle(*x_, run, app + QStringLiteral(" says"));
       }},
      {"the password prompt shown modally",
       [&](QProcess* run, ::Window main) {
         x_->Key(main, XK_comma, ControlMask);  // Edit > Preferences...
         return WaitForTitle(*x_, run, QStringLiteral("Password"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KeepTheKeyboard(c.open);
    EndLeftOver();
  }
}

void ClosingEndToEnd::KeepTheKeyboard(const std::function<::Window(QProcess*, ::Window)>& open) {
  const QString app = AppName("127.0.0.1");
  // A password, so that the preferences command shows the prompt first.
  ASSERT_TRUE(WriteText(PrefsFile(app), (kHeader + QStringLiteral("\nPw1\t") + app.toLower() +
                                         QStringLiteral(":password\n"))
                                            .toUtf8()));
  const auto [run, main] = StartEdited(app);
  ASSERT_NE(main, 0UL);
  const ::Window holder = open(run, main);
  ASSERT_NE(holder, 0UL) << "it did not show";
  ASSERT_TRUE(WaitUntil([&] { return x_->ActiveWindow() == holder; }, 10000)) << "it did not take the keyboard";

  QProcess* again = Start(app);
  ASSERT_NE(again, nullptr);
  ExpectCleanExit(again);
  // The running program has been told; give it a moment to act.
  WaitUntil([] { return false; }, 1500);
  EXPECT_EQ(x_->ActiveWindow(), holder) << "the second start took the keyboard away";
  EXPECT_TRUE(x_->Viewable(main));

  // The user's key goes where the keyboard is, and answers.
  x_->Key(x_->FocusedWindow(), XK_Return);
  EXPECT_TRUE(WaitUntil([&] { return !x_->Viewable(holder); }, 10000)) << "the key did not answer";
  if (run->state() == QProcess::Running) {
    x_->RequestClose(main);
    if (const ::Window question = QuestionOver(run, main, 5000)) x_->Key(question, XK_Return);
  }
  ExpectCleanExit(run);
}

// The main window was closed and a dialog stays open: a second start is
// the user asking for the site, and brings a main window back as at start.
TEST_F(ClosingEndToEnd, ASecondStartWithOnlyADialogOpenBringsTheMainWindowBack) {
  const QString app = AppName("127.0.0.1");
  server_.SetPage(kSolidPage);
  const auto [run, main] = StartShown(app, Page::Required);
  ASSERT_NE(main, 0UL);
  x_->Key(main, XK_comma, ControlMask);  // Edit > Preferences...
  const ::Window prefs = WaitForTitle(*x_, run, QStringLiteral("Preferences"));
  ASSERT_NE(prefs, 0UL) << "no preferences dialog";
  x_->RequestClose(main);
  ASSERT_TRUE(WaitUntil([&] { return !x_->Viewable(main); }, 15000));
  ASSERT_EQ(run->state(), QProcess::Running);

  QProcess* again = Start(app);
  ASSERT_NE(again, nullptr);
  ExpectCleanExit(again);
  const ::Window back = WaitForTitle(*x_, run, app, 30000);
  ASSERT_NE(back, 0UL) << "no main window came back";
  EXPECT_GE(WaitForPage(back, kMaxMenuBar), 0.95) << "the site is not shown";
  const auto g = x_->GeometryOf(back);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->width, 960) << "not the recorded geometry";
  EXPECT_EQ(x_->ActiveWindow(), back);

  x_->RequestClose(prefs);
  x_->RequestClose(back);
  ExpectCleanExit(run);
}

}  // namespace
}  // namespace e2e
