// What the open menus show: separators as lines, and entries that nothing
// serves at that moment dimmed, the web view's edit entries following what
// the page can do.
#include "gui_support.h"

#include "desktop/HTMLViewer.h"
#include "desktop/Menus.h"
#include "mainwindow/MenuBar1.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMenu>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <map>

namespace {

// The states of a menu's entries while it is open. The menu is told it
// opens and closes as a click on the bar tells it; a real popup would take
// the focus away, which the offscreen platform does not reliably give back.
std::map<QString, bool> EnabledWhenOpen(const char* menuName) {
  desktop::MenuItem* menu = MenuBar1().Child(menuName);
  QMenu* shown = menu->Menu();
  emit shown->aboutToShow();
  std::map<QString, bool> enabled;
  for (int i = 0; i < menu->Count(); ++i) {
    desktop::MenuItem* entry = menu->Item(i);
    if (!entry->IsSeparator()) enabled[entry->Name()] = entry->Action()->isEnabled();
  }
  emit shown->aboutToHide();
  return enabled;
}

// The left part of a separator's row as the open menu draws it.
QImage SeparatorRow(QMenu* menu, QAction* separator) {
  const QRect row = menu->actionGeometry(separator);
  return menu->grab().toImage().copy(row.left(), row.top(), 60, row.height());
}

class MenuSeparators : public CleanStateTest {};

TEST_F(MenuSeparators, AreALineOnly) {
  // What a plain separator looks like in this style.
  QMenu reference;
  reference.addAction(QStringLiteral("Entry"));
  QAction* plain = reference.addSeparator();
  reference.addAction(QStringLiteral("Entry"));
  reference.popup(QPoint(300, 10));
  const QImage line = SeparatorRow(&reference, plain);
  reference.hide();

  for (const char* menuName : {"EditMenu", "HELPMenu"}) {
    QMenu* menu = MenuBar1().Child(menuName)->Menu();
    menu->popup(QPoint(10, 10));
    for (QAction* action : menu->actions()) {
      if (!action->isSeparator()) continue;
      EXPECT_TRUE(action->text().isEmpty()) << menuName << ": " << action->text().toStdString();
      EXPECT_EQ(SeparatorRow(menu, action), line) << menuName << ": the separator is not drawn as a plain line";
    }
    menu->hide();
  }
}

class MenuStateTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    QGuiApplication::clipboard()->clear();
  }
  PageServer server;
};

TEST_F(MenuStateTest, EntriesThatNothingServesAreDimmedAndEditEntriesFollowThePage) {
  server.pages["/"] = "<html><head><title>edit</title></head><body>quill-text <input id='field'></body></html>";
  class App& app = Start();
  app.theURL = server.Base() + "/";
  class Window1& window = Window1();
  window.Show();
  QWebEngineView* view = window.URL()->View();
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->title() == "edit"; }, 30000));
  ASSERT_TRUE(FocusWebView(window));

  // The application's commands are served whatever has the focus.
  for (const char* menu : {"FileMenu", "ToolsMenu", "HELPMenu"})
    for (const auto& [name, enabled] : EnabledWhenOpen(menu)) EXPECT_TRUE(enabled) << name.toStdString();

  // The Edit menu opened while the web view has the focus. (The window is
  // focused again each time: the offscreen platform may take the focus
  // away from a window under load.)
  const auto edit = [&window] {
    EXPECT_TRUE(FocusWebView(window));
    return EnabledWhenOpen("EditMenu");
  };

  // Nothing selected, nothing to paste: Undo never has a handler, Delete does
  // nothing in the page.
  auto states = edit();
  EXPECT_FALSE(states["EditUndo"]);
  EXPECT_FALSE(states["EditCut"]);
  EXPECT_FALSE(states["EditCopy"]);
  EXPECT_FALSE(states["EditPaste"]);
  EXPECT_FALSE(states["EditClear"]);
  EXPECT_TRUE(states["menuPrefs"]);
  EXPECT_TRUE(QTest::qWaitFor([&] { return edit()["EditSelectAll"]; }, 10000));

  // With a selection, Cut and Copy; with something on the clipboard, Paste.
  ASSERT_TRUE(app.ChooseMenuItem("EditSelectAll"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return edit()["EditCopy"]; }, 10000));
  states = edit();
  EXPECT_TRUE(states["EditCut"]);
  EXPECT_FALSE(states["EditPaste"]);
  QGuiApplication::clipboard()->setText("to paste");
  states = edit();
  EXPECT_TRUE(states["EditPaste"]);
  EXPECT_FALSE(states["EditUndo"]);
  EXPECT_FALSE(states["EditClear"]);

  // Closed again, every entry takes its shortcut: what serves it decides
  // when the keys are pressed.
  for (QAction* action : MenuBar1().Child("EditMenu")->Menu()->actions()) EXPECT_TRUE(action->isEnabled());

  // Without the web view's focus its edit entries have nothing to serve them.
  view->clearFocus();
  window.setFocus();
  ASSERT_NE(desktop::RectControl::FocusedControl(), window.URL());
  states = EnabledWhenOpen("EditMenu");
  for (const char* name : {"EditUndo", "EditCut", "EditCopy", "EditPaste", "EditClear", "EditSelectAll"})
    EXPECT_FALSE(states[name]) << name;
  EXPECT_TRUE(states["menuPrefs"]);
}

}  // namespace
