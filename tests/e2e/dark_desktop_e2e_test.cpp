// The real program on a dark desktop: Qt's GTK platform theme with a dark
// GTK theme in the user's home. The dialogs' texts are drawn light on the
// dark windows, and the text fields keep their black on white. Pictures of
// the dialogs are kept in the test's folder, which stays when the test fails.
#include "e2e_support.h"

#include <QRectF>

#include <X11/keysym.h>

#include <map>

namespace e2e {
namespace {

int Lightness(Rgb c) { return (c.r * 299 + c.g * 587 + c.b * 114) / 1000; }

// The pixels of a part of a picture against its most common lightness, the
// background's: how many are clearly lighter, how many clearly darker.
struct Ink {
  int background = 0;
  int lighter = 0;
  int darker = 0;
};

// `part` is given in fractions of the picture, so that it holds at any
// font size (the dialogs grow with the desktop's font, in proportion).
Ink InkIn(const Image& image, QRectF part) {
  const int left = image.x + int(part.left() * image.width), right = image.x + int(part.right() * image.width);
  const int top = image.y + int(part.top() * image.height), bottom = image.y + int(part.bottom() * image.height);
  std::map<int, int> count;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) ++count[Lightness(image.At(x, y))];
  Ink ink;
  int most = 0;
  for (const auto& [lightness, n] : count)
    if (n > most) most = n, ink.background = lightness;
  for (const auto& [lightness, n] : count) {
    if (lightness > ink.background + 30) ink.lighter += n;
    if (lightness < ink.background - 30) ink.darker += n;
  }
  return ink;
}

TEST_F(EndToEnd, OnADarkDesktopTheDialogsDrawTheirTextsLight) {
  ASSERT_TRUE(UseGtkSettings("[Settings]\ngtk-theme-name=Adwaita-dark\ngtk-application-prefer-dark-theme=1\n"));
  // A window manager gives the main window the keyboard back when a dialog
  // closes, as on a desktop.
  ASSERT_NE(UsePrivateDisplay(QSize(1280, 1024), true), nullptr) << "no display with a window manager";

  const QString app = AppName("127.0.0.1");
  ASSERT_TRUE(WritePasswordOnly(app, QStringLiteral("Pw1")));
  const auto [run, main] = StartShown(app, Page::Required);
  ASSERT_NE(main, 0UL);

  // Parts of a dialog by its design (in design units, within `designed`):
  // texts drawn light on the dark window, fields black on white.
  enum class Kind { LightText, Field };
  struct Part {
    const char* what;
    QRect place;
    Kind kind;
  };
  const auto expectInk = [&](::Window dialog, QSize designed, std::initializer_list<Part> parts,
                             const char* picture) {
    const auto g = x_->GeometryOf(dialog);
    ASSERT_TRUE(g);
    // Painted once shown: give the program a moment, then keep a picture.
    WaitUntil([] { return false; }, 500);
    const Image image = x_->Grab(*g);
    ASSERT_FALSE(image.rgb.empty());
    WritePpm(image, Path(picture));
    for (const Part& part : parts) {
      // A little inside the control, clear of its edges.
      const QRectF inside = QRectF(part.place).adjusted(3, 3, -3, -3);
      const Ink ink = InkIn(image, QRectF(inside.x() / designed.width(), inside.y() / designed.height(),
                                          inside.width() / designed.width(), inside.height() / designed.height()));
      const std::string seen = std::string(picture) + ", " + part.what + ": background " +
                               std::to_string(ink.background) + ", " + std::to_string(ink.lighter) +
                               " lighter pixels, " + std::to_string(ink.darker) + " darker";
      if (part.kind == Kind::LightText) {
        EXPECT_LT(ink.background, 100) << seen << " (the window is not dark)";
        EXPECT_GE(ink.lighter, 20) << seen << " (no light text)";
        EXPECT_EQ(ink.darker, 0) << seen << " (dark text on the dark window)";
      } else {
        EXPECT_GT(ink.background, 230) << seen << " (the field is not white)";
        EXPECT_GE(ink.darker, 20) << seen << " (no dark text)";
        EXPECT_EQ(ink.lighter, 0) << seen;
      }
    }
  };

  // Help > About Quillon from the keyboard: Alt opens the menu bar at File,
  // Left wraps round to Help, Down opens it at its first entry, and Down
  // again passes the separator to the last.
  x_->Key(main, XK_Alt_L);
  WaitUntil([] { return false; }, 300);
  x_->Key(main, XK_Left);
  x_->Key(main, XK_Down);
  WaitUntil([] { return false; }, 300);
  x_->Key(main, XK_Down);
  x_->Key(main, XK_Return);
  const ::Window about = WaitForTitle(*x_, run, QStringLiteral("Untitled"));
  ASSERT_NE(about, 0UL) << "no about box";
  // The name, version and copyright; the link below takes a colour of its own.
  expectInk(about, QSize(264, 328), {{"about text", QRect(25, 201, 212, 78), Kind::LightText}}, "about.ppm");
  x_->RequestClose(about);
  ASSERT_TRUE(WaitUntil([&] { return x_->ActiveWindow() == main; }, 10000)) << "the main window is not active again";

  x_->Key(main, XK_comma, ControlMask);  // Edit > Preferences...
  const ::Window prompt = WaitForTitle(*x_, run, QStringLiteral("Password"));
  ASSERT_NE(prompt, 0UL) << "no password prompt";
  expectInk(prompt, QSize(290, 168),
            {{"prompt text", QRect(20, 14, 266, 57), Kind::LightText},
             {"prompt label", QRect(20, 83, 68, 20), Kind::LightText}},
            "password-prompt.ppm");
  x_->Type(prompt, QStringLiteral("Pw1"));
  x_->Key(prompt, XK_Return);

  const ::Window prefs = WaitForTitle(*x_, run, QStringLiteral("Preferences"));
  ASSERT_NE(prefs, 0UL) << "the right password does not open the preferences";
  expectInk(prefs, QSize(600, 151),
            {{"password label", QRect(40, 31, 80, 21), Kind::LightText},
             {"address label", QRect(40, 65, 80, 20), Kind::LightText},
             {"password field", QRect(132, 30, 219, 22), Kind::Field},
             {"address field", QRect(132, 64, 415, 22), Kind::Field}},
            "preferences.ppm");

  x_->RequestClose(prefs);
  x_->RequestClose(main);
  ExpectCleanExit(run);
}

}  // namespace
}  // namespace e2e
