#include "dialogs/Splash.h"

#include "app/Startup.h"
#include "app/UpdateCheck.h"
#include "app/Version.h"
#include "desktop/Services.h"
#include "dialogs/DesignValues.h"

using desktop::ImageWell;
using desktop::Label;
using desktop::PropertyList;
using dialogs::ControlValues;
using dialogs::kSystemFont;
using dialogs::NewControl;
using dialogs::operator+;

class Splash& Splash() { return desktop::ImplicitInstance<class Splash>(); }

Splash::Splash() : desktop::Window(QString::fromLatin1(kFullClassName)) {}

// The window is 264 by 328 design units, with the default placement (0) and live resize off.
void Splash::Layout() { ApplyDesignTimeProperties(dialogs::DialogValues(264, 328, "Untitled", 0, false)); }

namespace {
const QString kAboutText =
    QStringLiteral("Quillon\r\nv") + version::kShort + QStringLiteral("\r\n\r\n") + version::kCopyright;
const PropertyList kLabel = kSystemFont + PropertyList{{"Selectable", false},
                                                       {"TextAlignment", 2},
                                                       {"Transparent", false},
                                                       {"DataSource", ""},
                                                       {"DataField", ""}};
}  // namespace

void Splash::_CreateControls0() {
  NewControl<ImageWell>(*this, QStringLiteral("ImageWell1"));
  ImageWell1()->SetImage(qlon152());
  // The picture's margins are equal: 53 on the left, and 264 − 53 − 158 = 53 on the right.
  ImageWell1()->ApplyDesignTimeProperties(ControlValues(
      "ImageWell1", 53, 20, 158, 161, 0, {{"LockLeft", true}, {"LockTop", true}, {"Transparent", true}}));

  // The text is locked to all four edges and spans 25 to 237 across and 201 to 279 down.
  NewControl<Label>(*this, QStringLiteral("StaticText1"))
      ->ApplyDesignTimeProperties(ControlValues("StaticText1", 25, 201, 212, 78, 1,
                                                kLabel + PropertyList{{"LockLeft", true},
                                                                      {"LockTop", true},
                                                                      {"LockRight", true},
                                                                      {"LockBottom", true},
                                                                      {"Text", kAboutText},
                                                                      {"Multiline", true},
                                                                      {"TextColor", desktop::RGBA(0, 0, 0)}}));

  // The link is locked to the bottom rather than the top, and ends at 308, 20 units above the
  // bottom edge. Its Underline comes after the font's False, so it wins.
  NewControl<Label>(*this, QStringLiteral("StaticText2"))
      ->ApplyDesignTimeProperties(ControlValues("StaticText2", 47, 289, 168, 19, 2,
                                                kLabel + PropertyList{{"LockLeft", true},
                                                                      {"LockRight", true},
                                                                      {"LockBottom", true},
                                                                      {"Text", "Quillon Website"},
                                                                      {"Multiline", false},
                                                                      {"TextColor", desktop::RGBA(0, 0, 255)},
                                                                      {"Underline", true}}));
  StaticText2()->MouseDown.AddEventHandler(this, &Splash::StaticText2_MouseDown);
  StaticText2()->Open.AddEventHandler(this, &Splash::StaticText2_Open);
}

desktop::ImageWell* Splash::ImageWell1() const { return ControlAs<ImageWell>(QStringLiteral("ImageWell1")); }
Label* Splash::StaticText1() const { return ControlAs<Label>(QStringLiteral("StaticText1")); }
Label* Splash::StaticText2() const { return ControlAs<Label>(QStringLiteral("StaticText2")); }

// The link's blue is hard to read on a dark background; the appearance is
// taken once, when the link opens.
void Splash::StaticText2_Open(Label* label) {
  // Control Open events run in creation order before the window is shown, so the link has its
  // colour by the time it appears. Otherwise the designed blue stays.
  if (desktop::Color::IsDarkMode()) label->SetTextColor(desktop::RGBA(0, 178, 238));
}

bool Splash::StaticText2_MouseDown(Label*, qint64, qint64) {
  // A press on a control belongs to that control, so a click on the link does not also reach
  // Event_MouseDown and close the window.
  desktop::ShowURL(DownloadPageAddress());
  return false;
}

bool Splash::Event_MouseDown(qint64, qint64) {
  // The window has no Close handler of its own, so the application ends if this close leaves no
  // window open.
  Close();
  return false;
}
