// The real program at the font of an ordinary desktop: 11 pt, taken from
// the GTK settings of the user's home through Qt's GTK platform theme. The
// dialogs grow with the font, in proportion, so that their texts keep their
// room. Pictures of the dialogs are kept in the test's folder, which stays
// when the test fails.
#include "e2e_support.h"

#include <X11/keysym.h>

namespace e2e {
namespace {

TEST_F(EndToEnd, AtTheDesktopsElevenPointFontTheDialogsGrowWithIt) {
  ASSERT_TRUE(UseGtkSettings("[Settings]\ngtk-font-name=DejaVu Sans 11\n"));

  const QString app = AppName("127.0.0.1");
  ASSERT_TRUE(WritePasswordOnly(app, QStringLiteral("Pw1")));
  const auto [run, main] = StartShown(app, Page::Required);
  ASSERT_NE(main, 0UL);

  // The design font is 9 pt: at 11 pt a dialog is about 11/9 of its
  // designed size both ways (the font's own metrics decide the exact ratio).
  const auto expectGrown = [&](::Window dialog, QSize designed, const char* picture) {
    const auto g = x_->GeometryOf(dialog);
    ASSERT_TRUE(g);
    const double wider = double(g->width) / designed.width(), taller = double(g->height) / designed.height();
    EXPECT_GE(wider, 1.18) << picture << ": " << g->width << "x" << g->height;
    EXPECT_LE(wider, 1.32) << picture << ": " << g->width << "x" << g->height;
    EXPECT_GE(taller, 1.18) << picture << ": " << g->width << "x" << g->height;
    EXPECT_LE(taller, 1.32) << picture << ": " << g->width << "x" << g->height;
    // Painted once shown: give the program a moment, then keep a picture.
    WaitUntil([] { return false; }, 500);
    WritePpm(x_->Grab(*g), Path(picture));
  };

  x_->Key(main, XK_comma, ControlMask);  // Edit > Preferences...
  const ::Window prompt = WaitForTitle(*x_, run, QStringLiteral("Password"));
  ASSERT_NE(prompt, 0UL) << "no password prompt";
  expectGrown(prompt, QSize(290, 168), "password-prompt.ppm");
  x_->Type(prompt, QStringLiteral("Pw1"));
  x_->Key(prompt, XK_Return);

  const ::Window prefs = WaitForTitle(*x_, run, QStringLiteral("Preferences"));
  ASSERT_NE(prefs, 0UL) << "the right password does not open the preferences";
  expectGrown(prefs, QSize(600, 151), "preferences.ppm");

  x_->RequestClose(prefs);
  x_->RequestClose(main);
  ExpectCleanExit(run);
}

// A size that a page asks for its pop-up is the size of the page's view in
// pixels, as the page lays itself out for it, whatever the desktop's font.
TEST_F(EndToEnd, AtTheDesktopsElevenPointFontAPopupHasTheSizeThePageAskedFor) {
  ASSERT_NE(UsePrivateDisplay(QSize(1280, 1024), true), nullptr) << "no display with a window manager";
  ASSERT_TRUE(UseGtkSettings("[Settings]\ngtk-font-name=DejaVu Sans 11\n"));
  // The main page opens the pop-up at a key; the pop-up tells the size it
  // sees, at first and after every change.
  server_.SetPage(
      "<!DOCTYPE html><html><head><title>page</title></head><body><script>"
      "if (location.pathname === '/popup') {"
      "  document.title = 'popup';"
      "  const tell = () => fetch('/inner/' + innerWidth + 'x' + innerHeight);"
      "  tell(); addEventListener('resize', tell);"
      "} else {"
      "  document.addEventListener('keydown', () => window.open('/popup', 'p', 'width=420,height=320'));"
      "}</script></body></html>");
  const auto [run, main] = StartShown(AppName("127.0.0.1"), Page::NotAwaited);
  ASSERT_NE(main, 0UL);
  ::Window popup = 0;
  ASSERT_TRUE(WaitUntil(
      [&] {
        x_->Key(main, XK_o);
        popup = WaitForTitle(*x_, run, QStringLiteral("popup"), 1000);
        return popup != 0;
      },
      kStartTimeoutMs))
      << "no pop-up";
  const auto told = [&] { return server_.Requests().filter(QStringLiteral("GET /inner/")); };
  ASSERT_TRUE(WaitUntil([&] { return !told().isEmpty(); }, 15000)) << "the pop-up's page told no size";
  // Any change of size has come by now.
  WaitUntil([] { return false; }, 1000);
  EXPECT_EQ(told().last(), QStringLiteral("GET /inner/420x320 HTTP/1.1")) << qPrintable(told().join('|'));
  const auto g = x_->GeometryOf(popup);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->width, 420);
  EXPECT_EQ(g->height, 320);
  WritePpm(x_->Grab(*g), Path("popup.ppm"));

  x_->RequestClose(main);
  ExpectCleanExit(run);
}

}  // namespace
}  // namespace e2e
