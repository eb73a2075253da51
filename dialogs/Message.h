#pragma once
// The message dialog: one text beside the application picture, answered
// with "OK" or, when the caller turns it on, "Cancel". The answer goes to
// the application object's msgOK: 1 for "OK", 0 for "Cancel"; the close box
// leaves it as it was.
#include "desktop/Controls.h"
#include "desktop/Window.h"

class Message : public desktop::Window {
  Q_OBJECT
 public:
  static constexpr const char* kFullClassName = "Message.Message";
  Message();

  desktop::Canvas* Canvas1() const;
  desktop::Label* StaticText1() const;
  desktop::PushButton* PushButton1() const;
  desktop::PushButton* PushButton2() const;
  void PushButton1_Action(desktop::PushButton* button);
  void PushButton2_Action(desktop::PushButton* button);

 protected:
  void Layout() override;
  void CreateControls() override { _CreateControls0(); }
  void _CreateControls0();
};

// The message dialog: the open one, or a new one built now (shown).
Message& Message();
