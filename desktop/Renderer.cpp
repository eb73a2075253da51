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

std::optional<QList<QByteArray>> XServerExtensions() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
  std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> connection(xcb_connect(nullptr, nullptr),
                                                                            xcb_disconnect);
  if (!connection || xcb_connection_has_error(connection.get())) return std::nullopt;
  std::unique_ptr<xcb_list_extensions_reply_t, void (*)(void*)> reply(
      xcb_list_extensions_reply(connection.get(), xcb_list_extensions(connection.get()), nullptr), std::free);
  if (!reply) return std::nullopt;
  QList<QByteArray> names;
  for (auto it = xcb_list_extensions_names_iterator(reply.get()); it.rem; xcb_str_next(&it))
    names.append(QByteArray(xcb_str_name(it.data), xcb_str_name_length(it.data)));
  return names;
#else
  return std::nullopt;
#endif
}

}  // namespace desktop::renderer
