#pragma once
// Menu items and the menu bar. One bar object can serve the application and
// any number of windows: every window shows the same items, so a check mark
// set on an item shows everywhere. Choosing an item runs the handler bound
// to its name (the focused control's, else the application's); an
// auto-enabled item that no handler serves shows dimmed while its menu is
// open.
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;

namespace desktop {

class MenuItem : public QObject {
  Q_OBJECT
 public:
  MenuItem();
  ~MenuItem() override;

  virtual void Constructor() {}

  const QString& Name() const { return name_; }
  void SetName(const QString& name) { name_ = name; }
  const QString& Text() const { return text_; }
  void SetText(const QString& text);
  // "Ctrl+" and a key character, or the empty text; nullopt when never set.
  const std::optional<QString>& Shortcut() const { return shortcut_; }
  void SetShortcut(const QString& shortcut);
  bool AutoEnable() const { return autoEnable_; }
  void SetAutoEnable(bool on) { autoEnable_ = on; }
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  bool Checked() const { return checked_; }
  void SetChecked(bool checked);
  bool IsSeparator() const { return text_ == QLatin1String("-"); }

  // Appends an item (taking ownership) after the last one present.
  void AddMenu(MenuItem* item);
  int Count() const { return int(children_.size()); }
  MenuItem* Item(int index) const;
  // The direct child of that name, or nullptr.
  MenuItem* Child(const QString& name) const;
  // The item of that name anywhere below this one, or nullptr.
  MenuItem* _Lookup(const QString& name) const;

  // What shows this item: its action, or for an item with entries the
  // action that opens its menu.
  QAction* Action() const;
  QMenu* Menu() const { return menu_.get(); }
  // Chooses the item as the user would.
  void Trigger();

 private:
  void EnsureMenu();
  void Sync();
  void UpdateEntries(bool opening);

  QString name_;
  QString text_;
  std::optional<QString> shortcut_;
  bool autoEnable_ = false;
  bool visible_ = true;
  bool checked_ = false;
  std::vector<std::unique_ptr<MenuItem>> children_;
  QAction* action_ = nullptr;
  std::unique_ptr<QMenu> menu_;
};

// The preferences item: a plain item here.
class PrefsMenuItem : public MenuItem {
  Q_OBJECT
};

// The application's about item: a plain item here.
class AppleMenuItem : public MenuItem {
  Q_OBJECT
};

class MenuBar : public MenuItem {
  Q_OBJECT
 public:
  // Shows this bar's menus in a window's Qt menu bar.
  void InstallIn(QMenuBar* bar) const;
};

}  // namespace desktop
