/*
 * Tests two decisions of the renderer module with hand-built inputs. OnlySoftwareOpenGL takes an X
 * server's extension list and an environment; UsesX11 takes only an environment. Env builds each
 * environment from literal pairs, so a case sees exactly the variables it names and nothing from
 * the test runner. The tables encode the rules: a DRI2, DRI3 or vendor GLX extension, or any of
 * several non-empty rendering variables, rules out software only; an explicit Qt platform setting
 * decides X11 before any session variable does.
 */
#include "desktop/Renderer.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace {

using desktop::renderer::OnlySoftwareOpenGL;
using desktop::renderer::UsesX11;

QProcessEnvironment Env(std::initializer_list<std::pair<const char*, const char*>> vars) {
  // A default QProcessEnvironment is empty, unlike the system one, so only the listed pairs exist.
  QProcessEnvironment env;
  for (const auto& [name, value] : vars) env.insert(QString::fromLatin1(name), QString::fromLatin1(value));
  return env;
}

// A virtual frame buffer and a desktop X server, as they list themselves.
const QList<QByteArray> kFrameBuffer = {"BIG-REQUESTS", "GLX", "MIT-SHM", "RANDR", "RENDER", "XFIXES",
                                        "XInputExtension"};
const QList<QByteArray> kDesktop = {"BIG-REQUESTS", "DRI2", "DRI3", "GLX", "MIT-SHM", "Present", "RANDR"};

// Software is claimed only where no graphics processor can draw: any sign
// of one, or a setting that sends rendering elsewhere, leaves the question
// to the driver.
TEST(SoftwareOpenGL, OnlyWhereTheServerOffersNoDirectRendering) {
  struct Case {
    const char* what;
    QList<QByteArray> extensions;
    QProcessEnvironment env;
    bool software;
  };
  const Case cases[] = {
      {"virtual frame buffer", kFrameBuffer, {}, true},
      {"no GLX at all", {"BIG-REQUESTS", "RENDER"}, {}, true},
      {"an empty DRI variable changes nothing", kFrameBuffer, Env({{"LIBGL_ALWAYS_INDIRECT", ""}}), true},
      {"desktop server", kDesktop, {}, false},
      {"DRI2 only", {"GLX", "DRI2"}, {}, false},
      {"DRI3 only", {"GLX", "DRI3"}, {}, false},
      {"vendor OpenGL without DRI", {"GLX", "NV-GLX", "NV-CONTROL"}, {}, false},
      {"indirect rendering on the server", kFrameBuffer, Env({{"LIBGL_ALWAYS_INDIRECT", "1"}}), false},
      {"driver picked by name", kFrameBuffer, Env({{"GALLIUM_DRIVER", "zink"}}), false},
      {"loader override", kFrameBuffer, Env({{"MESA_LOADER_DRIVER_OVERRIDE", "iris"}}), false},
      {"vendor library picked by name", kFrameBuffer, Env({{"__GLX_VENDOR_LIBRARY_NAME", "nvidia"}}), false},
      {"extension names are exact", {"GLX", "dri3", "XDRI2"}, {}, true},
  };
  // Each case's text is printed only when its result differs.
  for (const Case& c : cases) EXPECT_EQ(OnlySoftwareOpenGL(c.extensions, c.env), c.software) << c.what;
}

TEST(SoftwareOpenGL, AppliesOnlyWhereQtRunsOnX11) {
  struct Case {
    QProcessEnvironment env;
    bool x11;
  };
  // QT_QPA_PLATFORM decides first: xcb, with or without options, means X11 even beside a Wayland
  // display, and any other value means not. Without it, DISPLAY means X11 unless XDG_SESSION_TYPE
  // or WAYLAND_DISPLAY points at Wayland.
  const Case cases[] = {
      {Env({{"DISPLAY", ":0"}}), true},
      {Env({{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}}), true},
      {Env({{"QT_QPA_PLATFORM", "xcb"}}), true},
      {Env({{"QT_QPA_PLATFORM", "xcb:nomitshm"}, {"WAYLAND_DISPLAY", "wayland-0"}}), true},
      {Env({{"QT_QPA_PLATFORM", "offscreen"}, {"DISPLAY", ":0"}}), false},
      {Env({{"QT_QPA_PLATFORM", "wayland"}, {"DISPLAY", ":0"}}), false},
      {Env({{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "wayland"}}), false},
      {Env({{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}}), false},
      {Env({}), false},
  };
  for (const Case& c : cases) EXPECT_EQ(UsesX11(c.env), c.x11) << qPrintable(c.env.toStringList().join(' '));
}

}  // namespace
