#pragma once
// A control event: handlers are attached to it and run, in attachment
// order, each time the control raises it.
#include <functional>
#include <vector>

namespace desktop {

template <class Signature>
class Event;

template <class... Args>
class Event<void(Args...)> {
 public:
  void AddEventHandler(std::function<void(Args...)> handler) { handlers_.push_back(std::move(handler)); }
  // Attaches a member function of a window, for compiler-checked wiring.
  template <class W>
  void AddEventHandler(W* window, void (W::*member)(Args...)) {
    AddEventHandler([window, member](Args... args) { (window->*member)(args...); });
  }
  void Raise(Args... args) const {
    for (const auto& handler : handlers_) handler(args...);
  }
  bool HasHandlers() const { return !handlers_.empty(); }

 private:
  std::vector<std::function<void(Args...)>> handlers_;
};

// An event whose handlers answer whether they handled it.
template <class... Args>
class Event<bool(Args...)> {
 public:
  void AddEventHandler(std::function<bool(Args...)> handler) { handlers_.push_back(std::move(handler)); }
  template <class W>
  void AddEventHandler(W* window, bool (W::*member)(Args...)) {
    AddEventHandler([window, member](Args... args) { return (window->*member)(args...); });
  }
  bool Raise(Args... args) const {
    bool handled = false;
    for (const auto& handler : handlers_) handled = handler(args...) || handled;
    return handled;
  }
  bool HasHandlers() const { return !handlers_.empty(); }

 private:
  std::vector<std::function<bool(Args...)>> handlers_;
};

}  // namespace desktop
