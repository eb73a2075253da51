#pragma once
// The maker's server, which announces the current version of the program
// and offers its download page, and the reading of its announcement.
#include <QString>

// The server's https origin (scheme, host, optional port), a build setting.
QString UpdateOrigin();
// The version file, fetched at every start.
QString VersionFileAddress();
// The download page, opened in the default browser.
QString DownloadPageAddress();

// The version that a version file announces: the three characters after
// the first "ite('v" (fewer where the text ends sooner). Returned only when,
// read as a number, it is greater than `ownVersion`; otherwise the empty
// text, also when the marker is missing.
QString NewerVersionIn(const QString& versionFile, const QString& ownVersion);
