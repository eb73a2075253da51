/*
 * Builds the message dialog and collects its answer. The accessor returns the open dialog or
 * builds a new one. Layout sizes the window, and _CreateControls0 makes a picture, a text and two
 * buttons in TabIndex order 0 to 3. Each button writes its answer to msgOK before it closes the
 * dialog, so the value is already set when the Close event runs.
 */
#include "dialogs/Message.h"

#include "app/App.h"
#include "app/Startup.h"
#include "dialogs/DesignValues.h"

using desktop::Canvas;
using desktop::Label;
using desktop::PropertyList;
using desktop::PushButton;
using dialogs::ControlValues;
using dialogs::kSystemFont;
using dialogs::NewControl;
using dialogs::operator+;

class Message& Message() { return desktop::ImplicitInstance<class Message>(); }

// The constructor passes on the same constant that ImplicitInstance hands to GetImplicitWindow.
Message::Message() : desktop::Window(QString::fromLatin1(kFullClassName)) {}

// The window is 445 by 148 design units with placement 4 (kCentredOnMainWindow). If the font ratio
// across is 1.2, it is 534 pixels wide, and it is never narrower than 445.
void Message::Layout() { ApplyDesignTimeProperties(dialogs::DialogValues(445, 148, "Kestrelle", 4, true)); }

namespace {
// Every control of the dialog is anchored to the left and top edges only.
const PropertyList kTopLeft{{"LockLeft", true}, {"LockTop", true}};
}  // namespace

void Message::_CreateControls0() {
  // The picture is set before the values, which hold none of their own.
  NewControl<Canvas>(*this, QStringLiteral("Canvas1"));
  Canvas1()->SetBackdrop(qlon064());
  // The canvas is disabled and takes neither the focus nor tabs, so it serves only as the picture.
  Canvas1()->ApplyDesignTimeProperties(ControlValues("Canvas1", 20, 24, 64, 64, 0,
                                                     kTopLeft + PropertyList{{"Enabled", false},
                                                                             {"Transparent", true},
                                                                             {"AllowFocus", false},
                                                                             {"AllowFocusRing", false},
                                                                             {"AllowTabs", false},
                                                                             {"DoubleBuffer", false}}));

  // The text starts empty and is filled through StaticText1(). The box is multiline and 318 by 64
  // units.
  NewControl<Label>(*this, QStringLiteral("StaticText1"))
      ->ApplyDesignTimeProperties(ControlValues("StaticText1", 107, 24, 318, 64, 1,
                                                kTopLeft + kSystemFont +
                                                    PropertyList{{"Text", ""},
                                                                 {"Multiline", true},
                                                                 {"Selectable", false},
                                                                 {"TextAlignment", 0},
                                                                 {"TextColor", desktop::RGBA(0, 0, 0)},
                                                                 {"Transparent", false},
                                                                 {"DataSource", ""},
                                                                 {"DataField", ""}}));

  // "Cancel" is hidden and disabled until the caller turns it on.
  const auto button = [](const char* caption, bool isDefault, bool on) {
    // Values are applied in list order, so the caller's Enabled and Visible override the True
    // values that ControlValues put earlier.
    return kTopLeft + kSystemFont +
           PropertyList{{"Enabled", on}, {"Visible", on},         {"Caption", caption},  {"Default", isDefault},
                        {"Cancel", false}, {"MacButtonStyle", 0}, {"Transparent", true}};
  };
  // OK ends at 345 + 80 = 425, the same as the label's right edge (107 + 318). As the default
  // button, it is pressed by Enter unless another push button has the focus.
  NewControl<PushButton>(*this, QStringLiteral("PushButton1"))
      ->ApplyDesignTimeProperties(ControlValues("PushButton1", 345, 108, 80, 20, 2, button("OK", true, true)));
  PushButton1()->Action.AddEventHandler(this, &Message::PushButton1_Action);

  // Cancel ends at 333, which leaves 12 units before OK.
  NewControl<PushButton>(*this, QStringLiteral("PushButton2"))
      ->ApplyDesignTimeProperties(ControlValues("PushButton2", 253, 108, 80, 20, 3, button("Cancel", false, false)));
  PushButton2()->Action.AddEventHandler(this, &Message::PushButton2_Action);
}

// ControlAs raises NilObjectError if these are called before _CreateControls0 has made the
// control.
Canvas* Message::Canvas1() const { return ControlAs<Canvas>(QStringLiteral("Canvas1")); }
Label* Message::StaticText1() const { return ControlAs<Label>(QStringLiteral("StaticText1")); }
PushButton* Message::PushButton1() const { return ControlAs<PushButton>(QStringLiteral("PushButton1")); }
PushButton* Message::PushButton2() const { return ControlAs<PushButton>(QStringLiteral("PushButton2")); }

// Inside the class, `Message` names the class: the accessor is ::Message.
void Message::PushButton1_Action(PushButton*) {
  // ::Message() is this open dialog. It has no Close handler of its own, so the application ends
  // if no window is left open after this handler returns.
  App().msgOK = 1;
  ::Message().Close();
}

void Message::PushButton2_Action(PushButton*) {
  App().msgOK = 0;
  ::Message().Close();
}
