/*
 * Keeps a process-wide stack of modal inputs, each an event filter on the whole application; every
 * filter runs, but only the one on top acts, and only while its window exists. Input aimed at
 * widgets of other windows is swallowed, a window system's close of another window is refused
 * unless the modal window stands over it, and activating another window brings the modal one back.
 */
#include "desktop/ModalInput.h"

#include "desktop/Window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace desktop {

ModalInput::ModalInput(Window* window) : window_(window) {
  // Newest last: this one is the innermost until it is destroyed.
  Active().push_back(this);
  QCoreApplication::instance()->installEventFilter(this);
}

// Removes this one wherever it sits, so nested modal inputs may end in any order.
ModalInput::~ModalInput() { Active().erase(std::remove(Active().begin(), Active().end(), this), Active().end()); }

Window* ModalInput::Innermost() { return Active().empty() ? nullptr : Active().back()->window_.data(); }

std::vector<ModalInput*>& ModalInput::Active() {
  static std::vector<ModalInput*> active;
  return active;
}

bool ModalInput::eventFilter(QObject* receiver, QEvent* event) {
  if (Active().empty() || Active().back() != this || !window_) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return IsWidgetOfAnotherWindow(receiver, true);
    case QEvent::Shortcut:
      // Menu shortcuts reach actions, which belong to no window here.
      return !receiver->isWidgetType() || IsWidgetOfAnotherWindow(receiver, false);
    case QEvent::Close:
      // A close called by the program, not by the window system, always passes.
      if (!event->spontaneous() || !IsWidgetOfAnotherWindow(receiver, false)) return false;
      if (StandsOver(static_cast<QWidget*>(receiver))) {
        // The user closes the window the modal one stands over: the modal
        // window goes with it, unanswered.
        window_->Close();
        return false;
      }
      // The ignored close keeps the other window open.
      event->ignore();
      return true;
    case QEvent::WindowActivate:
      if (receiver->isWidgetType() && static_cast<QWidget*>(receiver)->isWindow() &&
          IsWidgetOfAnotherWindow(receiver, true)) {
        // Deferred until the activation is done; the QPointer copy skips a window destroyed
        // meanwhile.
        QTimer::singleShot(0, window_, [window = window_] {
          if (!window) return;
          window->raise();
          window->activateWindow();
        });
      }
      return false;
    default:
      return false;
  }
}

bool ModalInput::IsWidgetOfAnotherWindow(QObject* receiver, bool popupsBelongToUs) const {
  if (!receiver->isWidgetType()) return false;
  const QWidget* top = static_cast<QWidget*>(receiver)->window();
  if (top == window_) return false;
  // Menus and tool tips count as the modal window's for input and activation, not for shortcuts or
  // closes.
  if (popupsBelongToUs && (top->windowType() == Qt::Popup || top->windowType() == Qt::ToolTip)) return false;
  // A message box shown modally on top (the report of an error) takes its
  // input as usual.
  if (top->isModal()) return false;
  return true;
}

bool ModalInput::StandsOver(const QWidget* other) const {
  const QWindow* handle = window_->windowHandle();
  // True when the modal window's native window is transient for the other's.
  return handle && other->windowHandle() && handle->transientParent() == other->windowHandle();
}

}  // namespace desktop
