#pragma once
// Controls of the platform layer. Each is placed by coordinates in its
// window's content area, may be anchored to its edges, is registered in the
// window under a name and is configured from a design-time value list.
#include "desktop/Application.h"
#include "desktop/Event.h"
#include "desktop/Properties.h"

#include <QObject>
#include <QPalette>
#include <QRect>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <utility>

class QLabel;
class QLineEdit;
class QPushButton;

namespace desktop {

class Window;
class Picture;

class RectControl : public QObject {
  Q_OBJECT
 public:
  RectControl(Window* owner, QWidget* widget);
  ~RectControl() override;

  virtual void Constructor() {}

  const QString& Name() const { return name_; }
  void SetName(const QString& name) { name_ = name; }
  Window* Owner() const { return owner_; }
  QWidget* Widget() const { return widget_; }

  // Sets every named property in list order; an unknown name raises.
  void ApplyDesignTimeProperties(const PropertyList& values);

  qint64 Left() const { return rect_.x(); }
  qint64 Top() const { return rect_.y(); }
  qint64 Width() const { return rect_.width(); }
  qint64 Height() const { return rect_.height(); }
  void SetBounds(const QRect& rect);

  // The edges of the window's content area the control keeps its
  // distances to.
  bool LockLeft() const { return lockLeft_; }
  bool LockTop() const { return lockTop_; }
  bool LockRight() const { return lockRight_; }
  bool LockBottom() const { return lockBottom_; }

  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  bool Enabled() const;
  void SetEnabled(bool enabled);

  // Keyboard focus: a control that takes it is reached by the Tab key in
  // the order of TabIndex when its TabStop is True, and by a click either
  // way. Labels, canvases and image wells never take it.
  virtual bool TakesFocus() const { return true; }
  int TabIndex() const { return tabIndex_; }
  bool TabStop() const { return tabStop_; }
  // Whether the control can hold the focus right now.
  bool CanHoldFocus() const;

  // Menu handlers bound at control level: they serve the item while this
  // control has the focus.
  void _AddMenuHandler(const QString& itemName, Application::MenuHandler handler);
  bool HasMenuHandler(const QString& itemName) const;
  bool HandleMenu(const QString& itemName);
  // Whether this control serves the item at this moment (a menu shows what
  // nothing serves dimmed). A control that can act only in some states says
  // so here.
  virtual bool MenuItemAvailable(const QString& itemName) const { return HasMenuHandler(itemName); }
  // The control that holds the keyboard focus in the active window.
  static RectControl* FocusedControl();

  // Raised by the window once it has built all its controls.
  virtual void RaiseOpen() = 0;
  // Follows a resize of the window's content area, by its anchors.
  void FollowContent(const QSize& content);

 protected:
  // Properties of the control's own kind; returns false for unknown names.
  virtual bool SetOwnProperty(const QString& name, const QVariant& value);
  void UpdateFocusPolicy();
  // Draws the control's text, the widget's palette `role`, in `color`.
  // Black is the default text colour: on a dark desktop such text is drawn
  // in the desktop's own colour for `role`, and follows the desktop's
  // palette while it changes.
  void ApplyTextColor(QPalette::ColorRole role, const QColor& color);
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowTextColor();
  void Place();
  void PlaceByDesign(const QString& name, int value);
  void SetFontStyle(const QString& style, bool on);

  Window* owner_;
  QWidget* widget_;
  QString name_;
  QRect rect_;
  // The place as the design-time values give it, in design units.
  int designLeft_ = 0, designTop_ = 0, designWidth_ = 0, designHeight_ = 0;
  QSize contentAtPlacement_;
  bool lockLeft_ = true, lockTop_ = true, lockRight_ = false, lockBottom_ = false;
  bool visible_ = true;
  bool tabStop_ = true;
  int tabIndex_ = 0;
  std::map<QString, Application::MenuHandler> menuHandlers_;
  // The text colour as set, for the role it was set for (none: the
  // widget's own).
  std::optional<std::pair<QPalette::ColorRole, QColor>> textColor_;
  bool showingTextColor_ = false;
};

class Label : public RectControl {
  Q_OBJECT
 public:
  explicit Label(Window* owner);
  QString Text() const;
  void SetText(const QString& text);
  void SetTextColor(const QColor& color);
  bool TakesFocus() const override { return false; }
  void RaiseOpen() override { Open.Raise(this); }

  Event<void(Label*)> Open;
  Event<bool(Label*, qint64, qint64)> MouseDown;

 protected:
  bool SetOwnProperty(const QString& name, const QVariant& value) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLabel* label_;
};

class PushButton : public RectControl {
  Q_OBJECT
 public:
  explicit PushButton(Window* owner);
  QString Caption() const;
  void SetCaption(const QString& caption);
  void Push();  // as a click: raises Action when enabled and visible
  // The default button is pressed by the Enter key, the cancel button by
  // the Escape key, from any control of the window; a button that has the
  // keyboard focus is pressed by Enter and Space itself.
  bool IsDefault() const { return default_; }
  bool IsCancel() const { return cancel_; }
  void RaiseOpen() override { Open.Raise(this); }

  Event<void(PushButton*)> Open;
  Event<void(PushButton*)> Action;

 protected:
  bool SetOwnProperty(const QString& name, const QVariant& value) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPushButton* button_;
  bool default_ = false;
  bool cancel_ = false;
};

class TextField : public RectControl {
  Q_OBJECT
 public:
  explicit TextField(Window* owner);
  QString Text() const;
  void SetText(const QString& text);
  bool Password() const;
  void RaiseOpen() override { Open.Raise(this); }

  Event<void(TextField*)> Open;

 protected:
  bool SetOwnProperty(const QString& name, const QVariant& value) override;

 private:
  QLineEdit* edit_;
};

class Canvas : public RectControl {
  Q_OBJECT
 public:
  explicit Canvas(Window* owner);
  std::shared_ptr<Picture> Backdrop() const { return backdrop_; }
  void SetBackdrop(std::shared_ptr<Picture> picture);
  bool TakesFocus() const override { return allowFocus_; }
  void RaiseOpen() override { Open.Raise(this); }

  Event<void(Canvas*)> Open;

 protected:
  bool SetOwnProperty(const QString& name, const QVariant& value) override;

 private:
  std::shared_ptr<Picture> backdrop_;
  bool allowFocus_ = false;
};

class ImageWell : public RectControl {
  Q_OBJECT
 public:
  explicit ImageWell(Window* owner);
  std::shared_ptr<Picture> Image() const { return image_; }
  void SetImage(std::shared_ptr<Picture> picture);
  bool TakesFocus() const override { return false; }
  void RaiseOpen() override { Open.Raise(this); }

  Event<void(ImageWell*)> Open;

 private:
  std::shared_ptr<Picture> image_;
};

}  // namespace desktop
