#include "app/AppName.h"

#include "desktop/Text.h"

using desktop::text::InStr;
using desktop::text::Split;

QString ApplicationNameFromPath(const QString& path) {
  QString separator = QStringLiteral(":");
  int p = InStr(path, QStringLiteral(".app:"));
  if (p == 0) {
    p = InStr(path, QStringLiteral(".exe"));
    if (p > 0) separator = QStringLiteral("\\");
  }
  if (p == 0) p = InStr(path, QStringLiteral(".debug:"));
  if (p > 0) {
    const QStringList pieces = Split(path.left(p - 1), separator);
    return pieces.last();
  }
  // No marker: on systems whose paths use "/" the name is the file name, so
  // a copy of the program named after a host is that host's browser.
  if (path.contains(QLatin1Char('/'))) return path.section(QLatin1Char('/'), -1);
  return path;
}
