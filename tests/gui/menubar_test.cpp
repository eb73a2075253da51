/*
 * Checks the shared menu bar against the kBar table: which menus and entries it has, in what
 * order, with what captions, shortcuts and starting states, and which entries are the preferences
 * and about kinds. The first test builds the bar on its own. The second starts the program and
 * checks that the main window shows that same bar, and that the window's accessors return the
 * bar's own items rather than copies.
 */
#include "gui_support.h"

#include "desktop/Menus.h"
#include "mainwindow/MenuBar1.h"

#include <QAction>
#include <QMenuBar>

#include <optional>

namespace {

// Selects which item class an entry must be: PrefsMenuItem for Prefs, AppleMenuItem for About, and
// neither for Plain.
enum class Kind { Plain, Prefs, About };

struct Entry {
  const char* menu;  // nullptr for the menus on the bar
  const char* name;
  Kind kind;
  const char* caption;
  // An empty string is not the same as nullopt: it means a shortcut value exists but is empty, as
  // on the menus themselves and on several plain entries.
  std::optional<const char*> shortcut;  // nullopt: never set (separators)
};

// The array order is the expected order. Each menu's row comes before its entries, menus keep bar
// order and entries keep menu order, since both are compared as whole lists. A caption of "-"
// marks a separator.
const Entry kBar[] = {
    {nullptr, "FileMenu", Kind::Plain, "File", ""},
    {"FileMenu", "FileClose", Kind::Plain, "Close Window", "Ctrl+W"},
    {nullptr, "EditMenu", Kind::Plain, "&Edit", ""},
    {"EditMenu", "EditUndo", Kind::Plain, "&Undo", "Ctrl+Z"},
    {"EditMenu", "UntitledMenu1", Kind::Plain, "-", std::nullopt},
    {"EditMenu", "EditCut", Kind::Plain, "Cu&t", "Ctrl+X"},
    {"EditMenu", "EditCopy", Kind::Plain, "&Copy", "Ctrl+C"},
    {"EditMenu", "EditPaste", Kind::Plain, "&Paste", "Ctrl+V"},
    {"EditMenu", "EditClear", Kind::Plain, "&Delete", ""},
    {"EditMenu", "UntitledMenu0", Kind::Plain, "-", std::nullopt},
    {"EditMenu", "menuPrefs", Kind::Prefs, "Preferences...", "Ctrl+,"},
    {"EditMenu", "EditSelectAll", Kind::Plain, "Select &All", "Ctrl+A"},
    {nullptr, "ToolsMenu", Kind::Plain, "Tools", ""},
    {"ToolsMenu", "ToolsBlockpopupwindows", Kind::Plain, "Block pop-up windows", ""},
    {nullptr, "HELPMenu", Kind::Plain, "Help", ""},
    {"HELPMenu", "HelpHelp", Kind::Plain, "Help", ""},
    {"HELPMenu", "UntitledItem", Kind::Plain, "-", std::nullopt},
    {"HELPMenu", "EditAboutQuillon", Kind::About, "About Quillon", ""},
};

class MenuBar : public CleanStateTest {};

// Actual names are collected by index, and expected lists are built from kBar in the same pass
// that looks up each row by name. Every row is therefore found and checked, and the list
// comparisons catch extra, missing or reordered items.
TEST_F(MenuBar, HoldsTheFourMenusWithTheirEntriesInOrder) {
  class MenuBar1& bar = MenuBar1();
  // Two calls must return the same object, so every window and test sees one bar.
  EXPECT_EQ(&MenuBar1(), &bar) << "one shared bar";

  QStringList menus, expectedMenus;
  for (int i = 0; i < bar.Count(); ++i) menus << bar.Item(i)->Name();
  std::map<QString, QStringList> entries, expectedEntries;
  for (int i = 0; i < bar.Count(); ++i)
    for (int j = 0; j < bar.Item(i)->Count(); ++j) entries[bar.Item(i)->Name()] << bar.Item(i)->Item(j)->Name();

  for (const Entry& e : kBar) {
    if (e.menu) expectedEntries[e.menu] << e.name;
    else expectedMenus << e.name;

    desktop::MenuItem* item = bar._Lookup(e.name);
    ASSERT_NE(item, nullptr) << e.name;
    EXPECT_EQ(item->Text(), e.caption) << e.name;
    EXPECT_EQ(item->Shortcut().has_value(), e.shortcut.has_value()) << e.name;
    if (e.shortcut) EXPECT_EQ(*item->Shortcut(), *e.shortcut) << e.name;
    // Every entry starts auto-enabled, visible and unchecked.
    EXPECT_TRUE(item->AutoEnable()) << e.name;
    EXPECT_TRUE(item->Visible()) << e.name;
    EXPECT_FALSE(item->Checked()) << e.name;
    EXPECT_EQ(dynamic_cast<desktop::PrefsMenuItem*>(item) != nullptr, e.kind == Kind::Prefs) << e.name;
    EXPECT_EQ(dynamic_cast<desktop::AppleMenuItem*>(item) != nullptr, e.kind == Kind::About) << e.name;
    EXPECT_EQ(item->Action()->isSeparator(), QString(e.caption) == "-") << e.name;
  }
  EXPECT_EQ(menus, expectedMenus);
  EXPECT_EQ(entries, expectedEntries);
  // Item 0 of the Edit menu is EditUndo. This checks that the Qt action really carries the key
  // sequence, not only the Shortcut() text.
  EXPECT_EQ(bar.Child("EditMenu")->Item(0)->Action()->shortcut(), QKeySequence("Ctrl+Z"));
}

// The window's QMenuBar titles keep the captions unchanged, including the & mnemonic marker in
// "&Edit".
TEST_F(ProgramTest, TheMainWindowShowsTheSharedBarAndItsAccessorsFindEveryEntry) {
  Start();
  class Window1& window = Window1();
  QMenuBar* shown = window.findChild<QMenuBar*>();
  ASSERT_NE(shown, nullptr);
  QStringList titles;
  for (QAction* action : shown->actions()) titles << action->text();
  EXPECT_EQ(titles, QStringList({"File", "&Edit", "Tools", "Help"}));

  // Pointer equality shows that the accessors hand out the shared bar's items.
  EXPECT_EQ(window.EditAboutQuillon(), MenuBar1()._Lookup("EditAboutQuillon"));
  EXPECT_EQ(window.menuPrefs(), MenuBar1()._Lookup("menuPrefs"));
  const std::pair<desktop::MenuItem*, const char*> accessors[] = {
      {window.HELPMenu(), "HELPMenu"},     {window.UntitledItem(), "UntitledItem"},
      {window.HelpHelp(), "HelpHelp"},     {window.ToolsMenu(), "ToolsMenu"},
      {window.ToolsBlockpopupwindows(), "ToolsBlockpopupwindows"},
      {window.EditMenu(), "EditMenu"},     {window.EditSelectAll(), "EditSelectAll"},
      {window.UntitledMenu0(), "UntitledMenu0"}, {window.EditClear(), "EditClear"},
      {window.EditPaste(), "EditPaste"},   {window.EditCopy(), "EditCopy"},
      {window.EditCut(), "EditCut"},       {window.UntitledMenu1(), "UntitledMenu1"},
      {window.EditUndo(), "EditUndo"},     {window.FileMenu(), "FileMenu"},
      {window.FileClose(), "FileClose"},
  };
  for (const auto& [item, name] : accessors) EXPECT_EQ(item->Name(), name);

  // A check mark set on the application's bar is the one the window shows.
  MenuBar1()._Lookup("ToolsBlockpopupwindows")->SetChecked(true);
  EXPECT_TRUE(window.ToolsBlockpopupwindows()->Action()->isChecked());
  MenuBar1()._Lookup("ToolsBlockpopupwindows")->SetChecked(false);
  EXPECT_FALSE(window.ToolsBlockpopupwindows()->Action()->isChecked());
}

}  // namespace
