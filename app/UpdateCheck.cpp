/*
 * Builds the version-file and download-page addresses from a build-time origin, and reads the
 * announced version out of the fetched text.
 */
#include "app/UpdateCheck.h"

#include "desktop/Text.h"

#ifndef QUILLON_UPDATE_ORIGIN
#error "QUILLON_UPDATE_ORIGIN names the maker's server; the build sets it"
#endif

QString UpdateOrigin() { return QStringLiteral(QUILLON_UPDATE_ORIGIN); }

QString VersionFileAddress() { return UpdateOrigin() + QStringLiteral("/downloads/quillon/files/qlon-version.js"); }

QString DownloadPageAddress() { return UpdateOrigin() + QStringLiteral("/downloads/quillon/"); }

QString NewerVersionIn(const QString& versionFile, const QString& ownVersion) {
  static const QString kMarker = QStringLiteral("ite('v");
  const int at = desktop::text::InStr(versionFile, kMarker, 1);
  if (at == 0) return {};
  // The version follows the marker; 1-based positions, as InStr gives them.
  const QString announced = versionFile.mid(at - 1 + kMarker.size(), 3);
  if (!(desktop::text::Val(announced) > desktop::text::Val(ownVersion))) return {};
  return announced;
}
