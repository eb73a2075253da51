#include "desktop/Renderer.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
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

namespace {
bool RendererChosenByUser() {
  return qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND");
}
// OpenGL is known to be software from what the X server offers.
bool g_softwareFromServer = false;
// Open until the application object has its own connection.
std::unique_ptr<renderer::XServerQuery> g_xServerQuery;
// QT_XCB_GL_INTEGRATION was set here for the application object only.
bool g_glIntegrationSetHere = false;
// Then Qt warns that it cannot make the context nobody draws with, and the
// web engine that it found no OpenGL for its compositor, which composites
// in software anyway: nothing the user could act on.
QtMessageHandler g_messageHandler = nullptr;
void DropNoOpenGLWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg &&
      (message.startsWith(QLatin1String("QXcbIntegration: Cannot create platform OpenGL context")) ||
       message.startsWith(QLatin1String("No suitable graphics backend found"))))
    return;
  g_messageHandler(type, context, message);
}
}  // namespace

void ChooseBeforeApplication() {
  // Where the X server tells that OpenGL can only be software, the web
  // view draws in software from the start, and QT_XCB_GL_INTEGRATION=none
  // keeps the Qt application object from loading an OpenGL driver for the
  // context it would share with the web engine: nothing would draw with it.
  // The web engine then composites in software, as it does wherever the
  // window is drawn in software. Elsewhere the driver is asked, once the
  // application object exists.
  const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  if (RendererChosenByUser() || env.contains(QStringLiteral("QT_XCB_GL_INTEGRATION")) || !renderer::UsesX11(env))
    return;
  g_xServerQuery = std::make_unique<renderer::XServerQuery>();
  const auto extensions = g_xServerQuery->Extensions();
  if (!extensions || !renderer::OnlySoftwareOpenGL(*extensions, env)) return;
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  qputenv("QT_XCB_GL_INTEGRATION", "none");
  g_glIntegrationSetHere = true;
  g_messageHandler = qInstallMessageHandler(DropNoOpenGLWarnings);
  g_softwareFromServer = true;
}

void ChooseWithApplication() {
  g_xServerQuery.reset();
  if (g_glIntegrationSetHere) {
    // The application object has made its choice; programs started from
    // here (the default browser) do not inherit it.
    qunsetenv("QT_XCB_GL_INTEGRATION");
    g_glIntegrationSetHere = false;
  }
  if (g_softwareFromServer || RendererChosenByUser()) return;
  bool software = true;
  QOpenGLContext context;
  QOffscreenSurface surface;
  surface.create();
  if (context.create() && context.makeCurrent(&surface)) {
    const auto* renderer = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    const QByteArray name = QByteArray(renderer ? renderer : "").toLower();
    software = name.isEmpty() || name.contains("llvmpipe") || name.contains("softpipe") ||
               name.contains("software") || name.contains("swiftshader") || name.contains("swrast");
    context.doneCurrent();
  }
  if (software) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

}  // namespace desktop::renderer
