#pragma once
// The about box: the application picture, the product name with its
// version and a copyright line, and a link to the download page. A press
// on the box's own surface closes it; a press on the link opens the page.
#include "desktop/Controls.h"
#include "desktop/Window.h"

class Splash : public desktop::Window {
  Q_OBJECT
 public:
  static constexpr const char* kFullClassName = "Splash.Splash";
  Splash();

  desktop::ImageWell* ImageWell1() const;
  desktop::Label* StaticText1() const;
  desktop::Label* StaticText2() const;

  bool StaticText2_MouseDown(desktop::Label* label, qint64 x, qint64 y);
  void StaticText2_Open(desktop::Label* label);

 protected:
  void Layout() override;
  void CreateControls() override { _CreateControls0(); }
  void _CreateControls0();
  bool Event_MouseDown(qint64 x, qint64 y) override;
};

// The open about box, or a new one built (and shown) now.
Splash& Splash();
