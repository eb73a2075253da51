/*
 * Builds the one menu bar, holding the File, Edit, Tools and Help menus, on its first request and
 * keeps it for the life of the process. Each Untitled step adds one menu and then its entries. The
 * entries are found under the menu's name, so a menu must be added before its entries. The names
 * given here are the ones Window1 uses to look entries up and to route Edit commands to its web
 * view. ResetMenuBar1 destroys the bar so that the next request builds it again.
 */
#include "mainwindow/MenuBar1.h"

#include <memory>

namespace {
const QString kSeparator = QStringLiteral("-");
// An empty shortcut is still set, which clears any shortcut. kNoValue leaves the entry's shortcut
// as it was constructed.
const std::optional<QString> kNoShortcut = QString();
const std::optional<QString> kNoValue = std::nullopt;  // separators get none
}  // namespace

namespace {
// Lives until the process ends: its menus are widgets, which must not be
// destroyed after the Qt application object.
class MenuBar1* g_bar = nullptr;
}  // namespace

class MenuBar1& MenuBar1() {
  if (!g_bar) {
    // The unique_ptr deletes a partly built bar if Constructor throws. g_bar then stays null and
    // the next request tries again.
    auto built = std::make_unique<class MenuBar1>();
    built->Constructor();
    g_bar = built.release();
  }
  return *g_bar;
}

void ResetMenuBar1() {
  // Deleting null does nothing, so a reset before any build, or a second reset, is harmless.
  delete g_bar;
  g_bar = nullptr;
}

// The four menus are added in this call order: File, Edit, Tools, Help.
void MenuBar1::Constructor() {
  Untitled0();
  Untitled1();
  Untitled2();
  Untitled3();
}

void MenuBar1::AddMenuNamed(const QString& name, const QString& caption) {
  auto* menu = new desktop::MenuItem;
  menu->Constructor();
  menu->SetName(name);
  menu->SetAutoEnable(true);
  menu->SetText(caption);
  menu->SetVisible(true);
  menu->SetShortcut(QString());
  AddMenu(menu);
}

void MenuBar1::AddEntry(const QString& menuName, desktop::MenuItem* entry, const QString& name,
                        const QString& caption, const std::optional<QString>& shortcut) {
  entry->Constructor();
  entry->SetName(name);
  entry->SetAutoEnable(true);
  entry->SetText(caption);
  entry->SetVisible(true);
  if (shortcut) entry->SetShortcut(*shortcut);
  // Child must find a menu already added by AddMenuNamed under exactly this name.
  Child(menuName)->AddMenu(entry);
}

void MenuBar1::Untitled0() {
  AddMenuNamed(QStringLiteral("FileMenu"), QStringLiteral("File"));
  AddEntry(QStringLiteral("FileMenu"), new desktop::MenuItem, QStringLiteral("FileClose"),
           QStringLiteral("Close Window"), QStringLiteral("Ctrl+W"));
}

void MenuBar1::Untitled1() {
  const QString menu = QStringLiteral("EditMenu");
  // In Qt, the '&' marks the next letter as the menu's keyboard mnemonic. Only the Edit menu and
  // its entries have one here.
  AddMenuNamed(menu, QStringLiteral("&Edit"));
  AddEntry(menu, new desktop::MenuItem, QStringLiteral("EditUndo"), QStringLiteral("&Undo"), QStringLiteral("Ctrl+Z"));
  AddEntry(menu, new desktop::MenuItem, QStringLiteral("UntitledMenu1"), kSeparator, kNoValue);
  AddEntry(menu, new desktop::MenuItem, QStringLiteral("EditCut"), QStringLiteral("Cu&t"), QStringLiteral("Ctrl+X"));
  AddEntry(menu, new desktop::MenuItem, QStringLiteral("EditCopy"), QStringLiteral("&Copy"), QStringLiteral("Ctrl+C"));
  AddEntry(menu, new desktop::MenuItem, QStringLiteral("EditPaste"), QStringLiteral("&Paste"),
           QStringLiteral("Ctrl+V"));
  AddEntry(menu, new desktop::MenuItem, QStringLiteral("EditClear"), QStringLiteral("&Delete"), kNoShortcut);
  AddEntry(menu, new desktop::MenuItem, QStringLiteral("UntitledMenu0"), kSeparator, kNoValue);
  // The entry type must stay PrefsMenuItem, because Window1::menuPrefs looks it up with a
  // dynamic_cast to that type. The end-to-end tests press Ctrl+comma to reach this entry.
  AddEntry(menu, new desktop::PrefsMenuItem, QStringLiteral("menuPrefs"), QStringLiteral("Preferences..."),
           QStringLiteral("Ctrl+,"));
  AddEntry(menu, new desktop::MenuItem, QStringLiteral("EditSelectAll"), QStringLiteral("Select &All"),
           QStringLiteral("Ctrl+A"));
}

void MenuBar1::Untitled2() {
  AddMenuNamed(QStringLiteral("ToolsMenu"), QStringLiteral("Tools"));
  AddEntry(QStringLiteral("ToolsMenu"), new desktop::MenuItem, QStringLiteral("ToolsBlockpopupwindows"),
           QStringLiteral("Block pop-up windows"), kNoShortcut);
}

void MenuBar1::Untitled3() {
  const QString menu = QStringLiteral("HELPMenu");
  AddMenuNamed(menu, QStringLiteral("Help"));
  AddEntry(menu, new desktop::MenuItem, QStringLiteral("HelpHelp"), QStringLiteral("Help"), kNoShortcut);
  AddEntry(menu, new desktop::MenuItem, QStringLiteral("UntitledItem"), kSeparator, kNoValue);
  // As with Preferences, Window1::EditAboutQuillon casts this entry to AppleMenuItem, so the type
  // has to match.
  AddEntry(menu, new desktop::AppleMenuItem, QStringLiteral("EditAboutQuillon"), QStringLiteral("About Quillon"),
           kNoShortcut);
}
