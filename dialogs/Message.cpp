#include "dialogs/Message.h"

#include "app/App.h"
#include "app/Startup.h"

using desktop::Canvas;
using desktop::Label;
using desktop::PushButton;

class Message& Message() { return desktop::ImplicitInstance<class Message>(); }

Message::Message() : desktop::Window(QString::fromLatin1(kFullClassName)) {}

void Message::Layout() {
  ApplyDesignTimeProperties({
      {"Width", 445},
      {"Height", 148},
      {"MinimumWidth", 64},
      {"MinimumHeight", 64},
      {"MaximumWidth", 32000},
      {"MaximumHeight", 32000},
      {"Type", 8},
      {"Title", "Kestrelle"},
      {"HasCloseButton", true},
      {"HasMaximizeButton", false},
      {"HasMinimizeButton", true},
      {"HasFullScreenButton", false},
      {"Resizeable", false},
      {"Composite", false},
      {"MacProcID", 0},
      {"FullScreen", false},
      {"DefaultLocation", 4},
      {"Visible", true},
      {"HasBackgroundColor", false},
      {"BackgroundColor", desktop::RGBA(255, 255, 255)},
      {"MenuBarVisible", true},
      {"LiveResize", true},
  });
}

void Message::_CreateControls0() {
  auto* canvas = __New<Canvas>();
  canvas->Constructor();
  _AddControl(QStringLiteral("Canvas1"), canvas);
  Canvas1()->SetBackdrop(qlon064());
  Canvas1()->ApplyDesignTimeProperties({
      {"Name", "Canvas1"},
      {"Index", -2147483648LL},
      {"Left", 20},
      {"Top", 24},
      {"Width", 64},
      {"Height", 64},
      {"LockLeft", true},
      {"LockTop", true},
      {"LockRight", false},
      {"LockBottom", false},
      {"TabIndex", 0},
      {"TabPanelIndex", 0},
      {"TabStop", true},
      {"AllowAutoDeactivate", true},
      {"Enabled", false},
      {"Tooltip", ""},
      {"Visible", true},
      {"Transparent", true},
      {"AllowFocus", false},
      {"AllowFocusRing", false},
      {"AllowTabs", false},
      {"DoubleBuffer", false},
      {"InitialParent", ""},
  });

  auto* label = __New<Label>();
  label->Constructor();
  _AddControl(QStringLiteral("StaticText1"), label);
  StaticText1()->ApplyDesignTimeProperties({
      {"Name", "StaticText1"},
      {"Index", -2147483648LL},
      {"Left", 107},
      {"Top", 24},
      {"Width", 318},
      {"Height", 64},
      {"LockLeft", true},
      {"LockTop", true},
      {"LockRight", false},
      {"LockBottom", false},
      {"TabIndex", 1},
      {"TabPanelIndex", 0},
      {"TabStop", true},
      {"AllowAutoDeactivate", true},
      {"Enabled", true},
      {"Tooltip", ""},
      {"Visible", true},
      {"Text", ""},
      {"Multiline", true},
      {"Selectable", false},
      {"TextAlignment", 0},
      {"TextColor", desktop::RGBA(0, 0, 0)},
      {"Transparent", false},
      {"FontName", "System"},
      {"FontSize", 0.0},
      {"FontUnit", 0},
      {"Bold", false},
      {"Italic", false},
      {"Underline", false},
      {"DataSource", ""},
      {"DataField", ""},
      {"InitialParent", ""},
  });

  const auto buttonValues = [](const char* name, int left, int tabIndex, bool on, const char* caption,
                               bool isDefault) {
    return desktop::PropertyList{
        {"Name", name},
        {"Index", -2147483648LL},
        {"Left", left},
        {"Top", 108},
        {"Width", 80},
        {"Height", 20},
        {"LockLeft", true},
        {"LockTop", true},
        {"LockRight", false},
        {"LockBottom", false},
        {"TabIndex", tabIndex},
        {"TabPanelIndex", 0},
        {"TabStop", true},
        {"AllowAutoDeactivate", true},
        {"Enabled", on},
        {"Tooltip", ""},
        {"Visible", on},
        {"Caption", caption},
        {"Default", isDefault},
        {"Cancel", false},
        {"MacButtonStyle", 0},
        {"Transparent", true},
        {"FontName", "System"},
        {"FontSize", 0.0},
        {"FontUnit", 0},
        {"Bold", false},
        {"Italic", false},
        {"Underline", false},
        {"InitialParent", ""},
    };
  };

  auto* ok = __New<PushButton>();
  ok->Constructor();
  _AddControl(QStringLiteral("PushButton1"), ok);
  PushButton1()->ApplyDesignTimeProperties(buttonValues("PushButton1", 345, 2, true, "OK", true));
  PushButton1()->Action.AddEventHandler(this, &Message::PushButton1_Action);

  auto* cancel = __New<PushButton>();
  cancel->Constructor();
  _AddControl(QStringLiteral("PushButton2"), cancel);
  PushButton2()->ApplyDesignTimeProperties(buttonValues("PushButton2", 253, 3, false, "Cancel", false));
  PushButton2()->Action.AddEventHandler(this, &Message::PushButton2_Action);
}

Canvas* Message::Canvas1() const { return ControlAs<Canvas>(QStringLiteral("Canvas1")); }
Label* Message::StaticText1() const { return ControlAs<Label>(QStringLiteral("StaticText1")); }
PushButton* Message::PushButton1() const { return ControlAs<PushButton>(QStringLiteral("PushButton1")); }
PushButton* Message::PushButton2() const { return ControlAs<PushButton>(QStringLiteral("PushButton2")); }

// Inside the class, `Message` names the class: the accessor is ::Message.
void Message::PushButton1_Action(PushButton*) {
  App().msgOK = 1;
  ::Message().Close();
}

void Message::PushButton2_Action(PushButton*) {
  App().msgOK = 0;
  ::Message().Close();
}
