#pragma once
// The preferences dialog: the address the main window shows and the
// password that guards this dialog, filled from the application object
// when it opens; "Save" stores changed values, writes the preferences file
// and loads the address at once.
#include "desktop/Controls.h"
#include "desktop/Window.h"

class prefsWin : public desktop::Window {
  Q_OBJECT
 public:
  static constexpr const char* kFullClassName = "prefsWin.prefsWin";
  prefsWin();

  desktop::Label* StaticText1() const;
  desktop::TextField* EditURL() const;
  desktop::PushButton* btnSavePrefs() const;
  desktop::PushButton* btnCancelPrefs() const;
  desktop::Label* StaticText2() const;
  desktop::TextField* EditPASS() const;

  void btnSavePrefs_Action(desktop::PushButton* button);
  void btnCancelPrefs_Action(desktop::PushButton* button);

 protected:
  void Layout() override;
  void CreateControls() override { _CreateControls0(); }
  void _CreateControls0();
  void Event_Open() override;
};

// The open dialog, or a new one built (and shown) now.
prefsWin& prefsWin();
