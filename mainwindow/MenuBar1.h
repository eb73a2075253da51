#pragma once
// The menu bar of the application and of the main window: File, Edit,
// Tools and Help.
#include "desktop/Menus.h"

#include <optional>

class MenuBar1 : public desktop::MenuBar {
  Q_OBJECT
 public:
  void Constructor() override;
  void Untitled0();
  void Untitled1();
  void Untitled2();
  void Untitled3();

 private:
  void AddMenuNamed(const QString& name, const QString& caption);
  void AddEntry(const QString& menuName, desktop::MenuItem* entry, const QString& name, const QString& caption,
                const std::optional<QString>& shortcut);
};

// The one bar, built on first request.
MenuBar1& MenuBar1();
// Destroys the bar, with its check marks and states; the next request builds
// it anew. Only while no window or application object shows it.
void ResetMenuBar1();
