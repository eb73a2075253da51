#pragma once
// Building blocks the dialogs share for their controls: the steps that make
// and register a control, and the design-time values every control carries.
#include "desktop/Properties.h"
#include "desktop/Window.h"

namespace dialogs {

// A new control of class C owned by `window`, constructed, registered under
// `name` and fetched back by that name.
template <class C>
C* NewControl(desktop::Window& window, const QString& name) {
  C* created = window.__New<C>();
  created->Constructor();
  window._AddControl(name, created);
  return window.ControlAs<C>(name);
}

// A control's value list: its name, place and tab position, the values
// every control of the dialogs shares (enabled, visible, a tab stop, not
// anchored, the system font), then `own`, which may override any of them.
inline desktop::PropertyList ControlValues(const char* name, int left, int top, int width, int height, int tabIndex,
                                           const desktop::PropertyList& own) {
  desktop::PropertyList values{
      {"Name", name},
      {"Index", -2147483648LL},
      {"Left", left},
      {"Top", top},
      {"Width", width},
      {"Height", height},
      {"LockLeft", false},
      {"LockTop", false},
      {"LockRight", false},
      {"LockBottom", false},
      {"TabIndex", tabIndex},
      {"TabPanelIndex", 0},
      {"TabStop", true},
      {"AllowAutoDeactivate", true},
      {"Enabled", true},
      {"Visible", true},
      {"Tooltip", ""},
      {"InitialParent", ""},
  };
  values.insert(values.end(), own.begin(), own.end());
  return values;
}

// The system font at its default size, plain.
inline const desktop::PropertyList kSystemFont{
    {"FontName", "System"}, {"FontSize", 0}, {"FontUnit", 0}, {"Bold", false}, {"Italic", false}, {"Underline", false}};

inline desktop::PropertyList operator+(desktop::PropertyList a, const desktop::PropertyList& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The window values all dialogs share after their size, title and
// placement: a titled, fixed-size window with close and minimise boxes.
inline desktop::PropertyList DialogValues(int width, int height, const char* title, int defaultLocation,
                                          bool liveResize) {
  return {
      {"Width", width},
      {"Height", height},
      {"MinimumWidth", 64},
      {"MinimumHeight", 64},
      {"MaximumWidth", 32000},
      {"MaximumHeight", 32000},
      {"Type", 8},
      {"Title", title},
      {"HasCloseButton", true},
      {"HasMaximizeButton", false},
      {"HasMinimizeButton", true},
      {"HasFullScreenButton", false},
      {"Resizeable", false},
      {"Composite", false},
      {"MacProcID", 0},
      {"FullScreen", false},
      {"DefaultLocation", defaultLocation},
      {"Visible", true},
      {"HasBackgroundColor", false},
      {"BackgroundColor", desktop::RGBA(255, 255, 255)},
      {"MenuBarVisible", true},
      {"LiveResize", liveResize},
  };
}

}  // namespace dialogs
