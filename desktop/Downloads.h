#pragma once
// Downloads of the web view: a file the engine is asked to download is
// saved in the user's download folder under a name that leaves every
// existing file alone, and the user is told where it went, or that it
// failed, once it has ended.
#include <QString>

class QWebEngineProfile;

namespace desktop {

class Downloads {
 public:
  // Serves the download requests of a profile from now on.
  static void Attach(QWebEngineProfile* profile);
  // The name under which `suggested` is saved in `folder`: the suggested
  // file name without any folder part, numbered "name (1).ext", "name
  // (2).ext", ... while a file of that name exists or a running download
  // will write it.
  static QString FreeName(const QString& folder, const QString& suggested);
  // Forgets the names of running downloads (tests, between cases).
  static void Reset();
};

}  // namespace desktop
