// The handling of unhandled exceptions: what escapes program code that the
// event loop called is reported, and the application quits normally.
#include "desktop/Application.h"

#include "desktop/Services.h"

#include <cstdio>
#include <exception>

namespace desktop {

namespace {
QString DescribeCurrentException() {
  try {
    throw;
  } catch (const NilObjectError& e) {
    return QStringLiteral("NilObjectException: %1").arg(QString::fromUtf8(e.what()));
  } catch (const OutOfBoundsError& e) {
    return QStringLiteral("OutOfBoundsException: %1").arg(QString::fromUtf8(e.what()));
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown exception");
  }
}
}  // namespace

void ReportUnhandled(const QString& what) {
  std::fprintf(stderr, "Unhandled exception: %s\n", what.toLocal8Bit().constData());
  std::fflush(stderr);
  Application* app = Application::Instance();
  if (app && !app->Quitting()) {
    MessageDialog::Show(QStringLiteral("An unexpected error ended the application: %1")
                            .arg(what));
  }
  if (app) app->Quit(0);
}

void Guard(const std::function<void()>& step) {
  try {
    step();
  } catch (...) {
    ReportUnhandled(DescribeCurrentException());
  }
}

}  // namespace desktop
