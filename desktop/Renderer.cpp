#include "desktop/Renderer.h"

#include <QtGlobal>

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
#include <xcb/xcb.h>
#endif

#include <cstdlib>
#include <memory>

namespace desktop::renderer {

bool OnlySoftwareOpenGL(const QList<QByteArray>& serverExtensions, const QProcessEnvironment& env) {
  // Indirect rendering draws on the server's side; the others name a driver
  // that may use a graphics processor without the server knowing.
  for (const char* name : {"LIBGL_ALWAYS_INDIRECT", "GALLIUM_DRIVER", "MESA_LOADER_DRIVER_OVERRIDE",
                           "__GLX_VENDOR_LIBRARY_NAME"}) {
    if (!env.value(QString::fromLatin1(name)).isEmpty()) return false;
  }
  for (const QByteArray& extension : serverExtensions) {
    // DRI3 and DRI2: direct rendering on the server's graphics processor.
    // NV-GLX: a vendor's OpenGL, which needs neither.
    if (extension == "DRI3" || extension == "DRI2" || extension.startsWith("NV-")) return false;
  }
  return true;
}

bool UsesX11(const QProcessEnvironment& env) {
  const QString platform = env.value(QStringLiteral("QT_QPA_PLATFORM"));
  if (!platform.isEmpty()) return platform.section(QLatin1Char(':'), 0, 0) == QLatin1String("xcb");
  return !env.value(QStringLiteral("DISPLAY")).isEmpty() &&
         env.value(QStringLiteral("XDG_SESSION_TYPE")) != QLatin1String("wayland") &&
         env.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
}

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
struct XServerQuery::Connection {
  xcb_connection_t* xcb = xcb_connect(nullptr, nullptr);
  ~Connection() { xcb_disconnect(xcb); }
};

XServerQuery::XServerQuery() : connection_(std::make_unique<Connection>()) {}

std::optional<QList<QByteArray>> XServerQuery::Extensions() const {
  xcb_connection_t* xcb = connection_->xcb;
  if (xcb_connection_has_error(xcb)) return std::nullopt;
  std::unique_ptr<xcb_list_extensions_reply_t, void (*)(void*)> reply(
      xcb_list_extensions_reply(xcb, xcb_list_extensions(xcb), nullptr), std::free);
  if (!reply) return std::nullopt;
  QList<QByteArray> names;
  for (auto it = xcb_list_extensions_names_iterator(reply.get()); it.rem; xcb_str_next(&it))
    names.append(QByteArray(xcb_str_name(it.data), xcb_str_name_length(it.data)));
  return names;
}
#else
struct XServerQuery::Connection {};

XServerQuery::XServerQuery() = default;

std::optional<QList<QByteArray>> XServerQuery::Extensions() const { return std::nullopt; }
#endif

XServerQuery::~XServerQuery() = default;

}  // namespace desktop::renderer
