/*
 * Builds the preferences dialog and moves its two values between the dialog and the application
 * object. The controls are two captions, a plain-text field for the address, one for the password,
 * and Save and Cancel buttons. When the dialog opens, both fields are filled from App().theURL and
 * App().thePASS. Save has three outcomes. It closes without writing when nothing changed, it
 * refuses values that cannot be stored, and otherwise it stores both values, writes the
 * preferences file and reloads the page. Cancel only closes.
 */
#include "dialogs/prefsWin.h"

#include "app/App.h"
#include "desktop/Services.h"
#include "desktop/Text.h"
#include "dialogs/DesignValues.h"

using desktop::Label;
using desktop::PropertyList;
using desktop::PushButton;
using desktop::TextField;
using dialogs::ControlValues;
using dialogs::kSystemFont;
using dialogs::NewControl;
using dialogs::operator+;

// The class keyword is needed because this function hides the class name.
class prefsWin& prefsWin() { return desktop::ImplicitInstance<class prefsWin>(); }

prefsWin::prefsWin() : desktop::Window(QString::fromLatin1(kFullClassName)) {}

// The end-to-end tests look for this dialog by the title "Preferences".
void prefsWin::Layout() { ApplyDesignTimeProperties(dialogs::DialogValues(600, 151, "Preferences", 0, true)); }

namespace {
// Unlike in the password prompt, the system font is folded into each shared list here rather than
// into a common base.
const PropertyList kLabel = kSystemFont + PropertyList{{"Multiline", false},
                                                       {"Selectable", false},
                                                       {"TextAlignment", 0},
                                                       {"TextColor", desktop::RGBA(0, 0, 0)},
                                                       {"Transparent", false},
                                                       {"DataSource", ""},
                                                       {"DataField", ""}};
// The password shows in clear here, unlike in the password prompt.
const PropertyList kField = kSystemFont + PropertyList{{"Password", false},
                                                       {"BackgroundColor", desktop::RGBA(255, 255, 255)},
                                                       {"HasBorder", true},
                                                       {"TextColor", desktop::RGBA(0, 0, 0)},
                                                       {"Transparent", true},
                                                       {"AllowFocusRing", true},
                                                       {"Format", ""},
                                                       {"Hint", ""},
                                                       {"Text", ""},
                                                       {"ValidationMask", ""},
                                                       {"AllowTabs", false},
                                                       {"TextAlignment", 0},
                                                       {"AllowSpellChecking", false},
                                                       {"MaximumCharactersAllowed", 0},
                                                       {"ReadOnly", false},
                                                       {"DataSource", ""},
                                                       {"DataField", ""}};
const PropertyList kButton = kSystemFont + PropertyList{{"Cancel", false}, {"MacButtonStyle", 0}, {"Transparent", true}};
}  // namespace

// Each button's handler is attached directly after the button is created, because the accessor can
// find it only from then on.
void prefsWin::_CreateControls0() {
  NewControl<Label>(*this, QStringLiteral("StaticText1"))
      ->ApplyDesignTimeProperties(ControlValues("StaticText1", 40, 65, 80, 20, 0, kLabel + PropertyList{{"Text", "URL to load"}}));
  NewControl<TextField>(*this, QStringLiteral("EditURL"))
      ->ApplyDesignTimeProperties(ControlValues("EditURL", 132, 64, 415, 22, 1, kField));
  NewControl<PushButton>(*this, QStringLiteral("btnSavePrefs"))
      ->ApplyDesignTimeProperties(
          ControlValues("btnSavePrefs", 467, 111, 80, 20, 2, kButton + PropertyList{{"Caption", "Save"}, {"Default", true}}));
  btnSavePrefs()->Action.AddEventHandler(this, &prefsWin::btnSavePrefs_Action);
  NewControl<PushButton>(*this, QStringLiteral("btnCancelPrefs"))
      ->ApplyDesignTimeProperties(ControlValues("btnCancelPrefs", 363, 111, 80, 20, 3,
                                                kButton + PropertyList{{"Caption", "Cancel"}, {"Default", false}}));
  btnCancelPrefs()->Action.AddEventHandler(this, &prefsWin::btnCancelPrefs_Action);
  NewControl<Label>(*this, QStringLiteral("StaticText2"))
      ->ApplyDesignTimeProperties(ControlValues("StaticText2", 40, 31, 80, 21, 4, kLabel + PropertyList{{"Text", "Password"}}));
  NewControl<TextField>(*this, QStringLiteral("EditPASS"))
      ->ApplyDesignTimeProperties(ControlValues("EditPASS", 132, 30, 219, 22, 5, kField));
}

Label* prefsWin::StaticText1() const { return ControlAs<Label>(QStringLiteral("StaticText1")); }
TextField* prefsWin::EditURL() const { return ControlAs<TextField>(QStringLiteral("EditURL")); }
PushButton* prefsWin::btnSavePrefs() const { return ControlAs<PushButton>(QStringLiteral("btnSavePrefs")); }
PushButton* prefsWin::btnCancelPrefs() const { return ControlAs<PushButton>(QStringLiteral("btnCancelPrefs")); }
Label* prefsWin::StaticText2() const { return ControlAs<Label>(QStringLiteral("StaticText2")); }
TextField* prefsWin::EditPASS() const { return ControlAs<TextField>(QStringLiteral("EditPASS")); }

// Both fields start empty from kField, so these values appear only once the dialog has opened.
void prefsWin::Event_Open() {
  ::prefsWin().EditPASS()->SetText(App().thePASS);
  ::prefsWin().EditURL()->SetText(App().theURL);
}

void prefsWin::btnSavePrefs_Action(PushButton*) {
  // The handler works on the open instance through the global accessor, the same way the field
  // filling on open does.
  class prefsWin& dialog = ::prefsWin();
  const QString address = dialog.EditURL()->Text();
  const QString password = dialog.EditPASS()->Text();
  // When both fields equal the stored values, nothing is written or reloaded. Otherwise, for
  // example with only the address changed, both values go through the storage check and are stored
  // together.
  if (desktop::text::Equals(address, App().theURL) && desktop::text::Equals(password, App().thePASS)) {
    dialog.Close();
    return;
  }
  // A value the preferences file would read back as something else (a
  // comment, the geometry line) is refused before anything is stored; the
  // dialog stays open with the edits.
  if (!App::Storable(address) || !App::Storable(password)) {
    desktop::MessageDialog::Show(App::kNotStorable);
    return;
  }
  // Both values are stored in the application object before the file is written and the address is
  // loaded. That way the file and the page both get the new values.
  App().theURL = address;
  App().thePASS = password;
  dialog.Close();
  // Per the header, the file is written only after the dialog has closed.
  App().Preferences(QStringLiteral("W"));
  // The page is loaded after theURL holds the new address.
  App().toonURL();
}

// Cancel leaves the application object and the preferences file untouched.
void prefsWin::btnCancelPrefs_Action(PushButton*) { ::prefsWin().Close(); }
