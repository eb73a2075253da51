#pragma once
// Whether OpenGL on this display can only run in software, told from what
// the X server offers, before any OpenGL driver is loaded.
//
// Loading a driver to ask it costs the start about 50 ms and the process
// for good tens of MiB (the software rasteriser brings a whole compiler
// with it). Where the X server offers no direct rendering at all (a
// virtual frame buffer, a VNC or remote session), every OpenGL client of it
// renders in software, so that question needs no driver. Everywhere else
// the answer comes from a driver, as it always has.
#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>

#include <memory>
#include <optional>

namespace desktop::renderer {

// True only where OpenGL for an X client is software for certain: the
// server offers neither DRI3 nor DRI2 (no direct rendering on a graphics
// processor) nor a vendor's own OpenGL extension, and nothing in the
// environment sends rendering elsewhere (indirect rendering happens on the
// server, which may have a graphics processor) or picks a driver by name.
bool OnlySoftwareOpenGL(const QList<QByteArray>& serverExtensions, const QProcessEnvironment& env);

// Whether Qt will run on X11 here: the platform named in QT_QPA_PLATFORM,
// or none named outside a Wayland session.
bool UsesX11(const QProcessEnvironment& env);

// A connection of its own to the X server in DISPLAY, to ask what it
// offers. It is kept until the application object has its own connection:
// an X server whose last client leaves resets itself (a bare virtual frame
// buffer does), and a connection made meanwhile is refused.
// How windows with web content are drawn, chosen in two steps. Before the
// Qt application object: where the X server tells that OpenGL can only be
// software, drawing is software from the start and no OpenGL driver is
// loaded. Once the application object exists (and before the first web
// view): elsewhere the driver says whether it draws in software.
void ChooseBeforeApplication();
void ChooseWithApplication();

class XServerQuery {
 public:
  XServerQuery();
  ~XServerQuery();
  XServerQuery(const XServerQuery&) = delete;
  XServerQuery& operator=(const XServerQuery&) = delete;

  // The server's extensions; nothing where no X server answers.
  std::optional<QList<QByteArray>> Extensions() const;

 private:
  struct Connection;
  std::unique_ptr<Connection> connection_;
};

}  // namespace desktop::renderer
