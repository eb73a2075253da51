#pragma once
// The main browser window: one web view covering the whole content area,
// the shared menu bar, and the window's geometry kept in the application
// object (recorded at every move and resize).
#include "desktop/HTMLViewer.h"
#include "desktop/Menus.h"
#include "desktop/Window.h"

class Window1 : public desktop::Window {
  Q_OBJECT
 public:
  static constexpr const char* kFullClassName = "Window1.Window1";
  Window1();

  desktop::HTMLViewer* URL() const;
  void URL_Open(desktop::HTMLViewer* viewer);

  desktop::MenuItem* HELPMenu() const;
  desktop::AppleMenuItem* EditAboutQuillon() const;
  desktop::MenuItem* UntitledItem() const;
  desktop::MenuItem* HelpHelp() const;
  desktop::MenuItem* ToolsMenu() const;
  desktop::MenuItem* ToolsBlockpopupwindows() const;
  desktop::MenuItem* EditMenu() const;
  desktop::MenuItem* EditSelectAll() const;
  desktop::PrefsMenuItem* menuPrefs() const;
  desktop::MenuItem* UntitledMenu0() const;
  desktop::MenuItem* EditClear() const;
  desktop::MenuItem* EditPaste() const;
  desktop::MenuItem* EditCopy() const;
  desktop::MenuItem* EditCut() const;
  desktop::MenuItem* UntitledMenu1() const;
  desktop::MenuItem* EditUndo() const;
  desktop::MenuItem* FileMenu() const;
  desktop::MenuItem* FileClose() const;

  void Event_Close() override;
  void Event_Open() override;
  void Event_Resized() override;
  void Event_Moved() override;

 protected:
  void Layout() override;
  void CreateControls() override { _CreateControls0(); }
  void _CreateControls0();

 private:
  template <class Kind>
  Kind* MenuEntry(const char* name) const;
};

// The main window: the open one, or a new one built now (hidden).
Window1& Window1();
