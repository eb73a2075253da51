#pragma once
// While a window is shown modally, the user's input to every other window
// of the application is refused, as a desktop does for a modal dialog: the
// window itself need not be hidden and shown again to become modal, which
// the window system would show as a flicker and a fresh placement. Menus
// and tool tips opened from the modal window work as usual. A request of
// the window system to close another window is refused too, except for the
// window the modal one stands over, which closes and takes the modal window
// with it; a click that activates another window brings the modal one back
// to the front. Modal windows nest: only the innermost one takes input.
#include <QObject>
#include <QPointer>

#include <vector>

class QWidget;

namespace desktop {

class Window;

class ModalInput : public QObject {
 public:
  // Refuses input to the other windows from now until destroyed.
  explicit ModalInput(Window* window);
  ~ModalInput() override;

  // The window that takes the input now: the innermost modal one, or
  // nullptr when none is shown modally.
  static Window* Innermost();

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override;

 private:
  static std::vector<ModalInput*>& Active();
  bool IsWidgetOfAnotherWindow(QObject* receiver, bool popupsBelongToUs) const;
  // Whether `other` is the window this modal one stands over.
  bool StandsOver(const QWidget* other) const;

  QPointer<Window> window_;
};

}  // namespace desktop
