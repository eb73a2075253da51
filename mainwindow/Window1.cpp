/*
 * Sets up the main window around one web view and keeps its geometry in the application object.
 * Layout attaches the shared menu bar and the design properties, and the window starts hidden. The
 * web view's creation routes five Edit commands to the view and loads the stored address when the
 * view opens. Opening applies the stored geometry and only then sets wopen, after which every
 * resize or move rewrites wincoords. The menu accessors find bar entries by name and throw when an
 * entry is missing or of another type.
 */
#include "mainwindow/Window1.h"

#include "app/App.h"
#include "mainwindow/MenuBar1.h"

using desktop::HTMLViewer;
using desktop::MenuItem;

class Window1& Window1() { return desktop::ImplicitInstance<class Window1>(); }

Window1::Window1() : desktop::Window(QString::fromLatin1(kFullClassName)) {}

void Window1::Layout() {
  // The first call anywhere builds the shared bar, and later windows attach the same object.
  SetMenuBar(&MenuBar1());
  // The end-to-end tests expect a restored main window to be 960 wide.
  ApplyDesignTimeProperties({
      {"Width", 960},
      {"Height", 640},
      {"MinimumWidth", 64},
      {"MinimumHeight", 64},
      {"MaximumWidth", 32000},
      {"MaximumHeight", 32000},
      {"Type", 0},
      {"Title", "Untitled"},
      {"HasCloseButton", true},
      {"HasMaximizeButton", true},
      {"HasMinimizeButton", true},
      {"HasFullScreenButton", false},
      {"Resizeable", true},
      {"Composite", true},
      {"MacProcID", 0},
      {"FullScreen", false},
      {"DefaultLocation", 0},
      {"Visible", false},
      {"HasBackgroundColor", false},
      {"BackgroundColor", desktop::RGBA(255, 255, 255)},
      {"MenuBarVisible", true},
      {"LiveResize", true},
  });
}

void Window1::_CreateControls0() {
  // URL() finds the viewer by the name given to _AddControl, so the lookup just below must come
  // after this registration.
  auto* created = __New<HTMLViewer>();
  created->Constructor();
  _AddControl(QStringLiteral("URL"), created);

  HTMLViewer* viewer = URL();
  viewer->ApplyDesignTimeProperties({
      {"Name", "URL"},
      {"Index", -2147483648LL},
      {"Left", 0},
      {"Top", 0},
      {"Width", 960},
      {"Height", 640},
      {"LockLeft", true},
      {"LockTop", true},
      {"LockRight", true},
      {"LockBottom", true},
      {"TabIndex", 0},
      {"TabPanelIndex", 0},
      {"TabStop", true},
      {"AllowAutoDeactivate", true},
      {"Enabled", true},
      {"Tooltip", ""},
      {"Visible", true},
      {"Renderer", 1},
  });

  // These names match the Edit entries in MenuBar1. Undo, Delete's neighbours outside these five,
  // and Preferences get no handler here. Each lambda keeps the raw viewer pointer.
  viewer->_AddMenuHandler(QStringLiteral("EditClear"), [viewer] { return viewer->_EditClear_Action(); });
  viewer->_AddMenuHandler(QStringLiteral("EditCopy"), [viewer] { return viewer->_EditCopy_Action(); });
  viewer->_AddMenuHandler(QStringLiteral("EditCut"), [viewer] { return viewer->_EditCut_Action(); });
  viewer->_AddMenuHandler(QStringLiteral("EditPaste"), [viewer] { return viewer->_EditPaste_Action(); });
  viewer->_AddMenuHandler(QStringLiteral("EditSelectAll"), [viewer] { return viewer->_EditSelectAll_Action(); });

  // Opening the viewer loads the application's address through toonURL.
  viewer->Open.AddEventHandler(this, &Window1::URL_Open);
}

HTMLViewer* Window1::URL() const { return ControlAs<HTMLViewer>(QStringLiteral("URL")); }

void Window1::URL_Open(HTMLViewer*) { App().toonURL(); }

template <class Kind>
Kind* Window1::MenuEntry(const char* name) const {
  // This throws when no bar is attached, for instance before Layout has run.
  if (!MenuBar()) throw desktop::NilObjectError("the window has no menu bar");
  // dynamic_cast yields null both for a missing name and for an entry of another type, and both
  // cases throw with the name.
  auto* entry = dynamic_cast<Kind*>(MenuBar()->_Lookup(QString::fromLatin1(name)));
  if (!entry) throw desktop::NilObjectError(std::string("no menu item ") + name);
  return entry;
}

MenuItem* Window1::HELPMenu() const { return MenuEntry<MenuItem>("HELPMenu"); }
desktop::AppleMenuItem* Window1::EditAboutQuillon() const {
  return MenuEntry<desktop::AppleMenuItem>("EditAboutQuillon");
}
MenuItem* Window1::UntitledItem() const { return MenuEntry<MenuItem>("UntitledItem"); }
MenuItem* Window1::HelpHelp() const { return MenuEntry<MenuItem>("HelpHelp"); }
MenuItem* Window1::ToolsMenu() const { return MenuEntry<MenuItem>("ToolsMenu"); }
MenuItem* Window1::ToolsBlockpopupwindows() const { return MenuEntry<MenuItem>("ToolsBlockpopupwindows"); }
MenuItem* Window1::EditMenu() const { return MenuEntry<MenuItem>("EditMenu"); }
MenuItem* Window1::EditSelectAll() const { return MenuEntry<MenuItem>("EditSelectAll"); }
desktop::PrefsMenuItem* Window1::menuPrefs() const { return MenuEntry<desktop::PrefsMenuItem>("menuPrefs"); }
MenuItem* Window1::UntitledMenu0() const { return MenuEntry<MenuItem>("UntitledMenu0"); }
MenuItem* Window1::EditClear() const { return MenuEntry<MenuItem>("EditClear"); }
MenuItem* Window1::EditPaste() const { return MenuEntry<MenuItem>("EditPaste"); }
MenuItem* Window1::EditCopy() const { return MenuEntry<MenuItem>("EditCopy"); }
MenuItem* Window1::EditCut() const { return MenuEntry<MenuItem>("EditCut"); }
MenuItem* Window1::UntitledMenu1() const { return MenuEntry<MenuItem>("UntitledMenu1"); }
MenuItem* Window1::EditUndo() const { return MenuEntry<MenuItem>("EditUndo"); }
MenuItem* Window1::FileMenu() const { return MenuEntry<MenuItem>("FileMenu"); }
MenuItem* Window1::FileClose() const { return MenuEntry<MenuItem>("FileClose"); }

void Window1::Event_Close() {
  // The application quits only when WindowCount reports that no windows are left.
  if (App().WindowCount() == 0) App().Quit();
}

void Window1::Event_Open() {
  class App& app = App();
  // With fewer than four stored values, the design size and place are kept. For example, {10, 20,
  // 800, 600} puts the window at 10,20 with a size of 800 by 600.
  if (app.wincoords.size() >= 4) {
    SetLeft(app.wincoords[0]);
    SetTop(app.wincoords[1]);
    SetWidth(app.wincoords[2]);
    SetHeight(app.wincoords[3]);
  }
  // wopen is set only after the stored geometry is applied, so Event_Resized ignores every event
  // before this point.
  app.wopen = true;
}

void Window1::Event_Resized() {
  class App& app = App();
  if (!app.wopen) return;
  // A shorter list, even an empty one, grows to four entries before being overwritten, so indexing
  // never goes past its end.
  if (app.wincoords.size() < 4) app.wincoords.resize(4);
  app.wincoords[0] = Left();
  app.wincoords[1] = Top();
  app.wincoords[2] = Width();
  app.wincoords[3] = Height();
}

// A move alone is recorded as a resize is, so a window dragged to another
// place opens there next time.
void Window1::Event_Moved() { Event_Resized(); }
