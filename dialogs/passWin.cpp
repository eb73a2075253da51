/*
 * Builds the password prompt and turns its answer into the application object's passOK. The prompt
 * has five controls: an explanation, a "Password" caption, a masked entry field, an OK button and
 * a Cancel button. Each control is looked up again by the name it was created under. Both button
 * handlers write passOK and then close the open prompt through the global accessor. Neither
 * handler returns a value, so a caller learns the outcome only from passOK once the prompt has
 * closed.
 */
#include "dialogs/passWin.h"

#include "app/App.h"
#include "desktop/Text.h"
#include "dialogs/DesignValues.h"

using desktop::Label;
using desktop::PushButton;
using desktop::TextField;
using dialogs::ControlValues;
using dialogs::kSystemFont;
using dialogs::NewControl;
using dialogs::operator+;

// The function has the same name as the class and hides it, so the type can only be named here
// with the class keyword.
class passWin& passWin() { return desktop::ImplicitInstance<class passWin>(); }

passWin::passWin() : desktop::Window(QString::fromLatin1(kFullClassName)) {}

// The title "Password" is how the end-to-end tests find this prompt on the screen.
void passWin::Layout() { ApplyDesignTimeProperties(dialogs::DialogValues(290, 168, "Password", 0, true)); }

namespace {
// Every control starts from this base of the system font and black text, extended by kLabel or
// kButton and then by its own list.
const desktop::PropertyList kText = kSystemFont + desktop::PropertyList{
    {"TextColor", desktop::RGBA(0, 0, 0)}, {"TextAlignment", 0}};
const desktop::PropertyList kLabel{{"Selectable", false}, {"Transparent", false}, {"DataSource", ""}, {"DataField", ""}};
const desktop::PropertyList kButton{{"Cancel", false}, {"MacButtonStyle", 0}, {"Transparent", true}};
}  // namespace

// The five controls are created in a fixed order, and the number after the four position values
// counts 0 to 4 along that order.
void passWin::_CreateControls0() {
  NewControl<Label>(*this, QStringLiteral("StaticText1"))
      ->ApplyDesignTimeProperties(ControlValues(
          "StaticText1", 20, 14, 266, 57, 0,
          kText + kLabel +
              desktop::PropertyList{{"Text",
                                     "The preferences pane is blocked by a password. To access the preferences pane, "
                                     "please enter the correct password."},
                                    {"Multiline", true}}));

  NewControl<Label>(*this, QStringLiteral("StaticText2"))
      ->ApplyDesignTimeProperties(ControlValues("StaticText2", 20, 83, 68, 20, 1,
                                                kText + kLabel +
                                                    desktop::PropertyList{{"Text", "Password"}, {"Multiline", false}}));

  // The typed characters are masked.
  NewControl<TextField>(*this, QStringLiteral("editPassPass"))
      ->ApplyDesignTimeProperties(ControlValues("editPassPass", 100, 81, 170, 22, 2,
                                                kText + desktop::PropertyList{
                                                            {"Text", ""},
                                                            {"Password", true},
                                                            {"HasBorder", true},
                                                            {"ReadOnly", false},
                                                            {"MaximumCharactersAllowed", 0},
                                                            {"Format", ""},
                                                            {"ValidationMask", ""},
                                                            {"Hint", ""},
                                                            {"AllowTabs", false},
                                                            {"AllowSpellChecking", false},
                                                            {"AllowFocusRing", true},
                                                            {"BackgroundColor", desktop::RGBA(255, 255, 255)},
                                                            {"Transparent", true},
                                                            {"DataSource", ""},
                                                            {"DataField", ""},
                                                        }));

  NewControl<PushButton>(*this, QStringLiteral("PushButton1"))
      ->ApplyDesignTimeProperties(ControlValues(
          "PushButton1", 190, 128, 80, 20, 3,
          kText + kButton + desktop::PropertyList{{"Caption", "OK"}, {"Default", true}}));
  // The accessor finds the button by its name, so the handler can only be attached after the
  // button has been created above.
  PushButton1()->Action.AddEventHandler(this, &passWin::PushButton1_Action);

  NewControl<PushButton>(*this, QStringLiteral("PushButton2"))
      ->ApplyDesignTimeProperties(ControlValues(
          "PushButton2", 20, 128, 80, 20, 4,
          kText + kButton + desktop::PropertyList{{"Caption", "Cancel"}, {"Default", false}}));
  PushButton2()->Action.AddEventHandler(this, &passWin::PushButton2_Action);
}

// Each accessor looks up the name used when its control was created, so a rename has to change
// both strings.
Label* passWin::StaticText1() const { return ControlAs<Label>(QStringLiteral("StaticText1")); }
Label* passWin::StaticText2() const { return ControlAs<Label>(QStringLiteral("StaticText2")); }
TextField* passWin::editPassPass() const { return ControlAs<TextField>(QStringLiteral("editPassPass")); }
PushButton* passWin::PushButton1() const { return ControlAs<PushButton>(QStringLiteral("PushButton1")); }
PushButton* passWin::PushButton2() const { return ControlAs<PushButton>(QStringLiteral("PushButton2")); }

// "OK": the entry must equal the password, letter case included, but blanks
// at either end count in neither: the user cannot see them in the masked
// field and the preferences file does not keep them, so a password opens
// the preferences after a restart as it did in the run that saved it. The
// prompt writes its outcome before it closes, so the caller's modal display
// returns with it in place.
void passWin::PushButton1_Action(PushButton*) {
  using desktop::text::Trim;
  // Clearing first means every outcome other than a match leaves false, including a true left over
  // from an earlier prompt.
  App().passOK = false;
  // For example, a typed "  Pw1" against a stored "Pw1 " trims to "Pw1" on both sides and matches,
  // while "pw1" does not match.
  if (desktop::text::Equals(Trim(editPassPass()->Text()), Trim(App().thePASS))) App().passOK = true;
  ::passWin().Close();
}

// Cancel always writes false, whatever an earlier prompt left there, so the caller treats it as a
// refusal.
void passWin::PushButton2_Action(PushButton*) {
  App().passOK = false;
  ::passWin().Close();
}
