// The real executable on an X server without direct rendering (Xvfb): the
// page is drawn in software without any OpenGL driver in the process.
#include "e2e_support.h"

namespace e2e {
namespace {

bool ServerOffers(Display* display, const char* extension) {
  int opcode = 0, event = 0, error = 0;
  return XQueryExtension(display, extension, &opcode, &event, &error);
}

QStringList MappedOpenGLDrivers(qint64 pid) {
  QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
  if (!maps.open(QIODevice::ReadOnly)) return {QStringLiteral("<cannot read %1>").arg(maps.fileName())};
  QStringList found;
  for (const QByteArray& line : maps.readAll().split('\n')) {
    const QString path = QString::fromLocal8Bit(line.mid(line.indexOf('/')));
    if ((path.contains(QLatin1String("/dri/")) || path.contains(QLatin1String("libLLVM")) ||
         path.contains(QLatin1String("libGLX_mesa"))) &&
        !found.contains(path))
      found.append(path);
  }
  return found;
}

TEST_F(EndToEnd, WithoutDirectRenderingNoOpenGLDriverIsLoaded) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_TRUE(display);
  const bool direct = ServerOffers(display, "DRI3") || ServerOffers(display, "DRI2");
  XCloseDisplay(display);
  if (direct) GTEST_SKIP() << "this X server offers direct rendering";

  const QString app = AppName("127.0.0.1");
  const auto [run, w] = StartShown(app);
  ASSERT_NE(w, 0UL);
  EXPECT_EQ(MappedOpenGLDrivers(run->processId()), QStringList());

  x_->RequestClose(w);
  ExpectCleanExit(run);
  // Nothing to warn about: the OpenGL nobody draws with is not missed.
  const QByteArray output = run->readAll();
  EXPECT_FALSE(output.contains("Cannot create platform OpenGL context")) << output.constData();
  EXPECT_FALSE(output.contains("No suitable graphics backend found")) << output.constData();
}

}  // namespace
}  // namespace e2e
