// The real program and its pages in a real X display: a page that asks in
// a loop cannot keep the window open, and losing the display ends the
// program without a crash.
#include "e2e_support.h"

#include <QRegularExpression>

namespace e2e {
namespace {

using PagesEndToEnd = EndToEnd;

TEST_F(PagesEndToEnd, LosingTheDisplayEndsTheProgramWithoutACrashAndKeepsThePreferences) {
  const struct {
    const char* what;
    bool prefsWritable;
  } cases[] = {
      {"the preferences are saved", true},
      // A folder where the file should be: the write fails, and with no
      // display the message can only go to standard error.
      {"the failed write is told on standard error", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PrivateDisplay display;
    ASSERT_TRUE(display.Start()) << "cannot start a private Xvfb";
    const QString app = AppName("127.0.0.1");
    QFile::remove(PrefsFile(app));
    QDir(PrefsFile(app)).removeRecursively();
    if (!c.prefsWritable) ASSERT_TRUE(QDir().mkpath(PrefsFile(app)));
    QProcess* run = StartOn(display, app);
    ASSERT_NE(run, nullptr);

    X x(display.Connection());
    const ::Window w = WaitForTitle(x, run, app, kStartTimeoutMs);
    ASSERT_NE(w, 0UL) << "the main window did not appear";
    // The user gives the window a new size; the program records it.
    auto g = x.GeometryOf(w);
    ASSERT_TRUE(g);
    const int menuBar = g->height - 640;
    x.Configure(w, std::nullopt, QSize(700, 500 + menuBar));
    ASSERT_TRUE(WaitUntil(
        [&] {
          g = x.GeometryOf(w);
          return g && g->width == 700;
        },
        10000));
    WaitUntil([] { return false; }, 1000);

    display.Kill();
    ASSERT_TRUE(WaitUntil([&] { return run->state() == QProcess::NotRunning; }, kExitTimeoutMs))
        << "the program did not end";
    EXPECT_EQ(run->exitStatus(), QProcess::NormalExit) << "the program crashed";
    const QString output = QString::fromLocal8Bit(run->readAll());
    if (c.prefsWritable) {
      const QStringList lines = ReadLines(PrefsFile(app));
      ASSERT_FALSE(lines.isEmpty());
      EXPECT_EQ(lines.first(), kHeader);
      EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^win:-?\\d+:-?\\d+:700:500$"))).size(), 1)
          << qPrintable(lines.join(QLatin1Char('|')));
    } else {
      EXPECT_TRUE(output.contains(QStringLiteral("Preferencesfile could not be written."))) << qPrintable(output);
    }
    // The output is kept for a failure report only.
    if (HasFailure()) std::printf("--- output ---\n%s\n", qPrintable(output));
  }
}

TEST_F(PagesEndToEnd, ThePageAskingInALoopCannotKeepTheWindowFromClosing) {
  server_.SetPage(
      "<!DOCTYPE html><html><head><title>asking</title></head><body>"
      "<script>setTimeout(() => { for (;;) alert('again'); }, 0);</script></body></html>");
  const QString app = AppName("127.0.0.1");
  const auto [run, w] = StartShown(app, Page::NotAwaited);
  ASSERT_NE(w, 0UL);
  // The page's dialog is up.
  const ::Window dialog = WaitForTitle(*x_, run, app + QStringLiteral(" says"), kStartTimeoutMs);
  ASSERT_NE(dialog, 0UL) << "the page's dialog did not show";

  // The window's close box.
  x_->RequestClose(w);
  ExpectCleanExit(run);
}

// A page with unsaved work: once the user has typed into it, it asks before
// it is left. The close box brings the question; staying keeps the program
// and its window, leaving ends the program with the preferences written.
TEST_F(PagesEndToEnd, APageWithUnsavedWorkAsksBeforeTheWindowCloses) {
  server_.SetPage(
      "<!DOCTYPE html><html><head><title>editor</title></head><body>"
      "<textarea autofocus></textarea><script>"
      "document.addEventListener('keydown', () => {"
      "  window.addEventListener('beforeunload', e => { e.preventDefault(); e.returnValue = ''; });"
      "  fetch('/typed');"
      "}, {once: true});</script></body></html>");
  const QString app = AppName("127.0.0.1");
  const QString leaveQuestion = QStringLiteral("Leave page?");
  QFile::remove(PrefsFile(app));
  const auto [run, w] = StartShown(app, Page::NotAwaited);
  ASSERT_NE(w, 0UL);
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (!server_.Received(QStringLiteral("GET"), QStringLiteral("/typed"))) x_->Key(w, XK_a);
        return server_.Received(QStringLiteral("GET"), QStringLiteral("/typed"));
      },
      kStartTimeoutMs))
      << "the page did not take the typed key";

  // The close box; the question's own close box stays.
  x_->RequestClose(w);
  ::Window question = WaitForTitle(*x_, run, leaveQuestion);
  ASSERT_NE(question, 0UL) << "no question before leaving the page";
  x_->RequestClose(question);
  ASSERT_TRUE(WaitUntil([&] { return x_->FindViewable(leaveQuestion, run->processId()) == 0; }, 15000));
  WaitUntil([] { return false; }, 1000);
  ASSERT_EQ(run->state(), QProcess::Running) << "staying ended the program";
  EXPECT_NE(x_->FindViewable(app, run->processId()), 0UL) << "staying closed the window";
  EXPECT_FALSE(QFileInfo::exists(PrefsFile(app)) && ReadLines(PrefsFile(app)).size() > 1)
      << "staying wrote the preferences";

  // Asked again, Enter leaves.
  x_->RequestClose(w);
  question = WaitForTitle(*x_, run, leaveQuestion);
  ASSERT_NE(question, 0UL) << "no question the second time";
  x_->Key(question, XK_Return);
  ExpectCleanExit(run);
  EXPECT_EQ(ReadLines(PrefsFile(app)), QStringList({kHeader, QStringLiteral("win:0:45:960:640")}));
}

}  // namespace
}  // namespace e2e
