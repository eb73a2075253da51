/*
 * Implements the controls: each RectControl wraps one Qt widget placed in its window's content
 * widget and watches that widget's events. It tags the widget with a property that points back to
 * the control, which is how FocusedControl finds the control from whatever widget has the focus.
 * Design-time values pass through ApplyDesignTimeProperties in list order: common names first,
 * then the subclass's SetOwnProperty, then the inert list, and anything left raises. Placement
 * keeps the rect as set and the content size at that moment, and FollowContent moves or stretches
 * the widget from those two values by the locks.
 */
#include "desktop/Controls.h"

#include "desktop/Services.h"
#include "desktop/Window.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

namespace desktop {

namespace {

// Exact, case-sensitive comparison against each listed name in turn.
bool IsAccepted(const QString& name, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (name == QLatin1String(n)) return true;
  return false;
}

// Properties every control accepts that have no effect in this layer (data
// binding, tab panels, focus-ring looks, control sets, fonts at their
// system default).
bool IsInertProperty(const QString& name) {
  return IsAccepted(name, {"Index", "TabPanelIndex", "AllowAutoDeactivate", "InitialParent", "DataSource",
                           "DataField", "Transparent", "AllowFocusRing", "FontName", "FontSize", "FontUnit",
                           "MacButtonStyle", "DoubleBuffer", "Format", "ValidationMask", "Hint",
                           "AllowSpellChecking", "AllowTabs", "HasBorder", "Selectable"});
}

// Shows one picture, at its top left corner or centred. The representation
// is chosen each time it is painted, for the scale of the screen it is
// painted on: a window moved to a screen of another scale is painted anew.
class PictureWidget : public QWidget {
 public:
  explicit PictureWidget(bool centred) : centred_(centred) {}
  // Shares ownership of the picture with the control; update() only schedules a repaint, so the
  // new picture appears on the next paint.
  void SetPicture(std::shared_ptr<Picture> picture) {
    picture_ = std::move(picture);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // Without a picture nothing is drawn over the widget's background.
    if (!picture_) return;
    QPainter painter(this);
    QRect target = rect();
    if (centred_) {
      // The picture is shown at its device-independent size for this screen's scale. A 100x50
      // picture in a 300x200 widget gets the target (100,75,100,50) after moveCenter; uncentred,
      // the target is the whole widget.
      const QSize size = picture_->Pixmap(devicePixelRatioF()).deviceIndependentSize().toSize();
      target = QRect(QPoint(0, 0), size);
      target.moveCenter(rect().center());
    }
    picture_->Draw(painter, target);
  }

 private:
  bool centred_;
  std::shared_ptr<Picture> picture_;
};

}  // namespace

// The owner is the QObject parent, so the control is destroyed with its window. The widget is
// shown explicitly because a child added to a window that is already visible would otherwise stay
// hidden.
RectControl::RectControl(Window* owner, QWidget* widget) : QObject(owner), owner_(owner), widget_(widget) {
  widget_->setParent(owner->Content());
  widget_->setProperty("desktop.control", QVariant::fromValue(static_cast<QObject*>(this)));
  contentAtPlacement_ = owner->ContentSize();
  widget_->installEventFilter(this);
  widget_->show();
}

RectControl::~RectControl() = default;

// Common names are matched before SetOwnProperty, so a subclass cannot take over Left, Visible or
// the like. The error message names the control by name_, which is empty unless Name came earlier
// in the list.
void RectControl::ApplyDesignTimeProperties(const PropertyList& values) {
  for (const auto& [name, value] : values) {
    if (name == QLatin1String("Name")) SetName(value.toString());
    else if (IsAccepted(name, {"Left", "Top", "Width", "Height"})) PlaceByDesign(name, value.toInt());
    else if (name == QLatin1String("LockLeft")) lockLeft_ = value.toBool();
    else if (name == QLatin1String("LockTop")) lockTop_ = value.toBool();
    else if (name == QLatin1String("LockRight")) lockRight_ = value.toBool();
    else if (name == QLatin1String("LockBottom")) lockBottom_ = value.toBool();
    else if (name == QLatin1String("Visible")) SetVisible(value.toBool());
    else if (name == QLatin1String("Enabled")) SetEnabled(value.toBool());
    else if (name == QLatin1String("Tooltip")) widget_->setToolTip(value.toString());
    else if (name == QLatin1String("TabStop")) {
      // The new TabStop takes effect on the focus policy at once.
      tabStop_ = value.toBool();
      UpdateFocusPolicy();
    } else if (name == QLatin1String("TabIndex")) {
      // The window rebuilds its tab chain so the new index counts right away.
      tabIndex_ = value.toInt();
      owner_->UpdateTabOrder();
    }
    else if (IsAccepted(name, {"Bold", "Italic", "Underline"})) SetFontStyle(name, value.toBool());
    else if (SetOwnProperty(name, value)) continue;
    else if (IsInertProperty(name)) continue;
    else throw RuntimeError("unknown property " + name.toStdString() + " of control " + name_.toStdString());
  }
}

// The base kind has no properties of its own, so every name it is given falls through to the inert
// list or to the error.
bool RectControl::SetOwnProperty(const QString&, const QVariant&) { return false; }

void RectControl::UpdateFocusPolicy() {
  // A control that takes no focus gets NoFocus, one with TabStop gets StrongFocus (Tab and click),
  // and one without gets ClickFocus (click only).
  widget_->setFocusPolicy(!TakesFocus() ? Qt::NoFocus : tabStop_ ? Qt::StrongFocus : Qt::ClickFocus);
}

bool RectControl::CanHoldFocus() const {
  // ClickFocus lacks the TabFocus bit, so a control whose TabStop is False counts as unable to
  // hold the focus here. isVisibleTo checks visibility within the window even while the window
  // itself is hidden.
  return (widget_->focusPolicy() & Qt::TabFocus) && widget_->isEnabled() && widget_->isVisibleTo(owner_);
}

// Any style other than Bold or Italic is treated as Underline; the only caller passes just these
// three names.
void RectControl::SetFontStyle(const QString& style, bool on) {
  QFont font = widget_->font();
  if (style == QLatin1String("Bold")) font.setBold(on);
  else if (style == QLatin1String("Italic")) font.setItalic(on);
  else font.setUnderline(on);
  widget_->setFont(font);
}

void RectControl::ApplyTextColor(QPalette::ColorRole role, const QColor& color) {
  // The colour is kept so that ShowTextColor can apply it again when the palette changes.
  textColor_ = std::pair(role, color);
  ShowTextColor();
}

void RectControl::ShowTextColor() {
  // setPalette below sends a PaletteChange back to eventFilter; the flag turns that nested call
  // into a no-op instead of a loop.
  if (!textColor_ || showingTextColor_) return;
  showingTextColor_ = true;
  const auto& [role, color] = *textColor_;
  QPalette palette = widget_->palette();
  // Only black on a dark desktop takes the desktop's colours, copied for all three groups. Every
  // other colour is set for all groups alike.
  if (color == QColor(Qt::black) && Color::IsDarkMode()) {
    // The desktop's colours, dimmed text included.
    const QPalette desktop = QApplication::palette(widget_);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
      palette.setColor(group, role, desktop.color(group, role));
  } else {
    palette.setColor(role, color);
  }
  widget_->setPalette(palette);
  showingTextColor_ = false;
}

// A change of the desktop's palette reaches the control as a change of its
// own palette (as does the one made here, which is not answered).
bool RectControl::eventFilter(QObject* watched, QEvent* event) {
  // The base result is returned, so the palette change still reaches the widget.
  if (watched == widget_ && event->type() == QEvent::PaletteChange) ShowTextColor();
  return QObject::eventFilter(watched, event);
}

// A control's coordinates refer to the size the window has when they are
// set (for design-time values, the window's design-time size), not to the
// size its content widget happens to have: before the window is first laid
// out that is a fresh widget's default size. The distances to the locked
// edges are taken from that reference and kept on every resize.
void RectControl::SetBounds(const QRect& rect) {
  // The content size is recorded now, so a later resize is measured against the size at the moment
  // of setting.
  rect_ = rect;
  contentAtPlacement_ = owner_->ContentSize();
  Place();
}

// Design-time coordinates are in the window's design units.
void RectControl::PlaceByDesign(const QString& name, int value) {
  if (name == QLatin1String("Left")) designLeft_ = value;
  else if (name == QLatin1String("Top")) designTop_ = value;
  else if (name == QLatin1String("Width")) designWidth_ = value;
  else designHeight_ = value;
  // Each design value rebuilds the whole rect from the four stored values. After Left=10 alone the
  // rect is FromDesign of (10,0,0,0), and width and height stay zero until their own values
  // arrive.
  SetBounds(owner_->FromDesign(QRect(designLeft_, designTop_, designWidth_, designHeight_)));
}

void RectControl::Place() { FollowContent(owner_->Content()->size()); }

// The change is always measured from rect_ and the size at placement, so repeated resizes never
// add up. Placed in 400x300 at (10,250,100,20) with only the bottom locked, a 400x360 content area
// moves the top to 310; with top and bottom both locked, the height becomes 80.
void RectControl::FollowContent(const QSize& content) {
  const int dw = content.width() - contentAtPlacement_.width();
  const int dh = content.height() - contentAtPlacement_.height();
  QRect r = rect_;
  if (lockRight_) {
    if (lockLeft_) r.setWidth(rect_.width() + dw);
    else r.moveLeft(rect_.x() + dw);
  }
  if (lockBottom_) {
    if (lockTop_) r.setHeight(rect_.height() + dh);
    else r.moveTop(rect_.y() + dh);
  }
  widget_->setGeometry(r);
}

void RectControl::SetVisible(bool visible) {
  // The visibility as set is stored apart from the widget, which reports itself invisible while
  // its window is hidden.
  visible_ = visible;
  widget_->setVisible(visible);
}

bool RectControl::Enabled() const { return widget_->isEnabled(); }
void RectControl::SetEnabled(bool enabled) { widget_->setEnabled(enabled); }

void RectControl::_AddMenuHandler(const QString& itemName, Application::MenuHandler handler) {
  // Binding the same item name again replaces the earlier handler.
  menuHandlers_[itemName] = std::move(handler);
}

bool RectControl::HasMenuHandler(const QString& itemName) const { return menuHandlers_.count(itemName) > 0; }

bool RectControl::HandleMenu(const QString& itemName) {
  auto it = menuHandlers_.find(itemName);
  // With no handler bound the answer is false; otherwise it is the handler's own return value.
  return it != menuHandlers_.end() && it->second();
}

RectControl* RectControl::FocusedControl() {
  // The walk goes from the focus widget up through its parents, so focus on an inner child widget
  // maps to the control around it. It stops at the window boundary.
  for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
    if (auto* control = qobject_cast<RectControl*>(w->property("desktop.control").value<QObject*>()))
      return control;
    if (w->isWindow()) break;
  }
  return nullptr;
}

// Label

Label::Label(Window* owner) : RectControl(owner, new QLabel), label_(static_cast<QLabel*>(Widget())) {
  // A label shows its text as it is, never as markup.
  label_->setTextFormat(Qt::PlainText);
  // Labels start on one line at the top left; Multiline turns wrapping on.
  label_->setWordWrap(false);
  label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

QString Label::Text() const { return label_->text(); }
void Label::SetText(const QString& text) { label_->setText(text); }

// A label's text uses the WindowText role.
void Label::SetTextColor(const QColor& color) { ApplyTextColor(QPalette::WindowText, color); }

bool Label::SetOwnProperty(const QString& name, const QVariant& value) {
  if (name == QLatin1String("Text")) SetText(value.toString());
  else if (name == QLatin1String("Multiline")) label_->setWordWrap(value.toBool());
  else if (name == QLatin1String("TextColor")) SetTextColor(value.value<QColor>());
  else if (name == QLatin1String("TextAlignment")) {
    const int a = value.toInt();
    // Code 2 centres and 3 aligns right; any other value, 0 and 1 included, aligns left. Vertical
    // alignment stays at the top.
    const Qt::Alignment h = a == 2 ? Qt::AlignHCenter : a == 3 ? Qt::AlignRight : Qt::AlignLeft;
    label_->setAlignment(h | Qt::AlignTop);
  } else return false;
  return true;
}

bool Label::eventFilter(QObject* watched, QEvent* event) {
  // The press is filtered only when MouseDown has handlers. It is consumed only if a handler
  // returns true; if a handler throws, Guard reports it and handled stays false.
  if (watched == label_ && event->type() == QEvent::MouseButtonPress && MouseDown.HasHandlers()) {
    const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
    bool handled = false;
    Guard([&] { handled = MouseDown.Raise(this, at.x(), at.y()); });
    return handled;
  }
  return RectControl::eventFilter(watched, event);
}

// PushButton

PushButton::PushButton(Window* owner)
    : RectControl(owner, new QPushButton), button_(static_cast<QPushButton*>(Widget())) {
  // Every click, by mouse, key or Push, raises Action through Guard.
  connect(button_, &QPushButton::clicked, this, [this] { Guard([this] { Action.Raise(this); }); });
}

// Enter on a button that has the keyboard focus presses that button, as
// Space does; only Enter elsewhere goes on to the window's default button.
bool PushButton::eventFilter(QObject* watched, QEvent* event) {
  if (watched == button_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // The keypad modifier is ignored so keypad Enter counts, while Enter with Shift, Ctrl and the
    // like goes on to the widget. Auto-repeats are consumed without a press, so holding Enter
    // presses the button once.
    if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      if (!key->isAutoRepeat()) Push();
      return true;
    }
  }
  return RectControl::eventFilter(watched, event);
}

QString PushButton::Caption() const { return button_->text(); }
void PushButton::SetCaption(const QString& caption) { button_->setText(caption); }

void PushButton::Push() {
  // A hidden or disabled button is never pressed, not even by the window's Enter or Escape
  // handling.
  if (button_->isEnabled() && button_->isVisible()) button_->click();
}

bool PushButton::SetOwnProperty(const QString& name, const QVariant& value) {
  if (name == QLatin1String("Caption")) SetCaption(value.toString());
  else if (name == QLatin1String("Default")) {
    default_ = value.toBool();
    button_->setDefault(default_);
    button_->setAutoDefault(default_);
  } else if (name == QLatin1String("Cancel")) cancel_ = value.toBool();
  else if (name == QLatin1String("TextColor")) ApplyTextColor(QPalette::ButtonText, value.value<QColor>());
  else if (name == QLatin1String("TextAlignment")) {
    // A button centres its caption.
  } else return false;
  return true;
}

// TextField

TextField::TextField(Window* owner) : RectControl(owner, new QLineEdit), edit_(static_cast<QLineEdit*>(Widget())) {}

QString TextField::Text() const { return edit_->text(); }
void TextField::SetText(const QString& text) { edit_->setText(text); }
// Derived from the echo mode; no separate flag is kept.
bool TextField::Password() const { return edit_->echoMode() == QLineEdit::Password; }

bool TextField::SetOwnProperty(const QString& name, const QVariant& value) {
  if (name == QLatin1String("Text")) SetText(value.toString());
  else if (name == QLatin1String("Password")) edit_->setEchoMode(value.toBool() ? QLineEdit::Password : QLineEdit::Normal);
  else if (name == QLatin1String("ReadOnly")) edit_->setReadOnly(value.toBool());
  else if (name == QLatin1String("MaximumCharactersAllowed")) {
    const int max = value.toInt();
    // Zero or a negative value means effectively no limit: 32767 * 1024 = 33,553,408 characters.
    edit_->setMaxLength(max > 0 ? max : 32767 * 1024);
  } else if (name == QLatin1String("TextColor") || name == QLatin1String("BackgroundColor")) {
    QPalette palette = edit_->palette();
    // TextColor sets the Text role and BackgroundColor the Base role, directly and for all groups;
    // the dark-desktop handling of ApplyTextColor does not apply to them.
    palette.setColor(name == QLatin1String("TextColor") ? QPalette::Text : QPalette::Base, value.value<QColor>());
    edit_->setPalette(palette);
  } else if (name == QLatin1String("TextAlignment")) {
    const int a = value.toInt();
    // The same codes as a label's: 2 centre, 3 right, anything else left.
    edit_->setAlignment(a == 2 ? Qt::AlignHCenter : a == 3 ? Qt::AlignRight : Qt::AlignLeft);
  } else return false;
  return true;
}

// Canvas

Canvas::Canvas(Window* owner) : RectControl(owner, new PictureWidget(false)) { UpdateFocusPolicy(); }

void Canvas::SetBackdrop(std::shared_ptr<Picture> picture) {
  backdrop_ = std::move(picture);
  // The widget shares the same picture and repaints with it.
  static_cast<PictureWidget*>(Widget())->SetPicture(backdrop_);
}

bool Canvas::SetOwnProperty(const QString& name, const QVariant& value) {
  // allowFocus_ starts false, so a canvas has NoFocus until AllowFocus turns it on; the policy is
  // recomputed from TakesFocus.
  if (name == QLatin1String("AllowFocus")) {
    allowFocus_ = value.toBool();
    UpdateFocusPolicy();
    return true;
  }
  // AllowTabs is accepted and ignored; every other name is unknown here.
  return name == QLatin1String("AllowTabs");
}

// ImageWell

ImageWell::ImageWell(Window* owner) : RectControl(owner, new PictureWidget(true)) { UpdateFocusPolicy(); }

void ImageWell::SetImage(std::shared_ptr<Picture> picture) {
  image_ = std::move(picture);
  // The well's PictureWidget was built centred, so the image is drawn at its own size in the
  // middle.
  static_cast<PictureWidget*>(Widget())->SetPicture(image_);
}

}  // namespace desktop
