#include "app/AppName.h"

#include "desktop/Text.h"

using desktop::text::InStr;
using desktop::text::Split;

QString ApplicationNameFromPath(const QString& path) {
  // Where paths use "/", the name is the executable's file name, taken
  // whole: a folder named "my.exercises" or a copy named "example.app:8443"
  // is no marker of the other systems' path shapes below.
  if (path.contains(QLatin1Char('/'))) return path.section(QLatin1Char('/'), -1);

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
  return path;
}
