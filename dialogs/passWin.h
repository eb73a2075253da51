#pragma once
// The password prompt: stands between the preferences command and the
// preferences dialog while a preferences password is set. Its whole result
// is the application object's passOK.
#include "desktop/Controls.h"
#include "desktop/Window.h"

class passWin : public desktop::Window {
  Q_OBJECT
 public:
  static constexpr const char* kFullClassName = "passWin.passWin";
  passWin();

  desktop::Label* StaticText1() const;
  desktop::Label* StaticText2() const;
  desktop::TextField* editPassPass() const;
  desktop::PushButton* PushButton1() const;
  desktop::PushButton* PushButton2() const;

  void PushButton1_Action(desktop::PushButton* button);
  void PushButton2_Action(desktop::PushButton* button);

 protected:
  void Layout() override;
  void CreateControls() override { _CreateControls0(); }
  void _CreateControls0();
};

// The open prompt, or a new one built (and shown) now.
passWin& passWin();
