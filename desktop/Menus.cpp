#include "desktop/Menus.h"

#include "desktop/Application.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

namespace desktop {

MenuItem::MenuItem() : action_(new QAction(this)) {
  connect(action_, &QAction::triggered, this, [this] { Trigger(); });
}

MenuItem::~MenuItem() = default;

void MenuItem::SetText(const QString& text) {
  text_ = text;
  Sync();
}

void MenuItem::SetShortcut(const QString& shortcut) {
  shortcut_ = shortcut;
  Sync();
}

void MenuItem::SetVisible(bool visible) {
  visible_ = visible;
  Sync();
}

void MenuItem::SetChecked(bool checked) {
  checked_ = checked;
  Sync();
}

void MenuItem::Sync() {
  action_->setSeparator(IsSeparator());
  // A separator is a line only: a style may draw a separator's text beside
  // its line.
  action_->setText(IsSeparator() ? QString() : text_);
  action_->setVisible(visible_);
  action_->setShortcut(shortcut_ ? QKeySequence(*shortcut_, QKeySequence::PortableText) : QKeySequence());
  action_->setCheckable(checked_ || action_->isCheckable());
  action_->setChecked(checked_);
  if (menu_) {
    menu_->setTitle(text_);
    menu_->menuAction()->setVisible(visible_);
  }
}

void MenuItem::EnsureMenu() {
  if (menu_) return;
  menu_ = std::make_unique<QMenu>();
  menu_->setObjectName(name_);
  connect(menu_.get(), &QMenu::aboutToShow, this, [this] { UpdateEntries(true); });
  connect(menu_.get(), &QMenu::aboutToHide, this, [this] { UpdateEntries(false); });
  Sync();
}

void MenuItem::UpdateEntries(bool opening) {
  // While the menu is open, an auto-enabled entry that nothing serves at
  // this moment (neither the focused control nor the application) shows
  // dimmed. Closed, every entry is enabled again, so that its shortcut
  // reaches whatever serves it when the keys are pressed.
  Application* app = Application::Instance();
  for (const auto& child : children_) {
    if (child->IsSeparator() || child->Menu()) continue;
    const bool enabled = !opening || !child->AutoEnable() || (app && app->MenuItemServed(child->Name()));
    child->action_->setEnabled(enabled);
  }
}

void MenuItem::AddMenu(MenuItem* item) {
  item->setParent(this);
  children_.emplace_back(item);
  if (qobject_cast<MenuBar*>(this)) {
    item->EnsureMenu();
    return;
  }
  EnsureMenu();
  menu_->addAction(item->Action());
}

MenuItem* MenuItem::Item(int index) const {
  if (index < 0 || index >= Count()) throw OutOfBoundsError("menu item index out of range");
  return children_[size_t(index)].get();
}

MenuItem* MenuItem::Child(const QString& name) const {
  for (const auto& child : children_)
    if (child->Name() == name) return child.get();
  return nullptr;
}

MenuItem* MenuItem::_Lookup(const QString& name) const {
  for (const auto& child : children_) {
    if (child->Name() == name) return child.get();
    if (MenuItem* found = child->_Lookup(name)) return found;
  }
  return nullptr;
}

QAction* MenuItem::Action() const { return menu_ ? menu_->menuAction() : action_; }

void MenuItem::Trigger() {
  // A checkable action flips itself; the mark is the handler's to change.
  action_->setChecked(checked_);
  const QString name = name_;
  Guard([&name] {
    if (Application* app = Application::Instance()) app->ChooseMenuItem(name);
  });
}

void MenuBar::InstallIn(QMenuBar* bar) const {
  for (int i = 0; i < Count(); ++i) {
    MenuItem* menu = Item(i);
    if (menu->Menu()) bar->addMenu(menu->Menu());
    else bar->addAction(menu->Action());
  }
}

}  // namespace desktop
