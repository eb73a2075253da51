/*
 * Receives the web profile's download requests and saves each one in the user's download folder
 * under a free name, reporting its outcome once by a notice. A name counts as taken when a file or
 * link of that name exists, or when a running download has already reserved the path in the shared
 * PathsInUse set. A path is reserved when its download starts and released when its outcome is
 * reported; Reset drops all reservations.
 */
#include "desktop/Downloads.h"

#include "desktop/Services.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

#include <memory>

namespace desktop {

namespace {

// Paths that running downloads will write: two downloads of the same name
// that start together get different names.
QSet<QString>& PathsInUse() {
  static QSet<QString> paths;
  return paths;
}

QString Report(const QWebEngineDownloadRequest* download, const QString& path) {
  const QString name = QFileInfo(path).fileName();
  switch (download->state()) {
    case QWebEngineDownloadRequest::DownloadCompleted:
      // For example: Downloaded "a.pdf" to /home/u/Downloads/a.pdf, with native separators.
      return QStringLiteral("Downloaded \"%1\" to %2").arg(name, QDir::toNativeSeparators(path));
    case QWebEngineDownloadRequest::DownloadCancelled:
      return QStringLiteral("The download of \"%1\" was cancelled.").arg(name);
    default: {
      const QString reason = download->interruptReasonString();
      // An empty interrupt reason ends the sentence with a full stop; otherwise the reason follows
      // a colon.
      return QStringLiteral("The download of \"%1\" failed%2").arg(name, reason.isEmpty() ? QStringLiteral(".")
                                                                                          : QStringLiteral(": ") + reason);
    }
  }
}

void Start(QWebEngineDownloadRequest* download) {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  // Without a usable folder the request is cancelled before anything is reserved, and a notice
  // says so.
  if (folder.isEmpty() || !QDir().mkpath(folder)) {
    download->cancel();
    ShowNotice(QStringLiteral("The download of \"%1\" failed: the download folder %2 cannot be created.")
                   .arg(download->suggestedFileName(), QDir::toNativeSeparators(folder)));
    return;
  }
  const QString name = Downloads::FreeName(folder, download->suggestedFileName());
  const QString path = QDir(folder).filePath(name);
  // The path is reserved before accept(), so a second request of the same name that arrives before
  // this file exists gets another name.
  PathsInUse().insert(path);
  download->setDownloadDirectory(folder);
  download->setDownloadFileName(name);
  // An interrupted download could be resumed, so the engine does not count
  // it as finished; nothing here resumes it, so it has failed: it is
  // cancelled (the partial file goes) and reported once.
  auto reported = std::make_shared<bool>(false);
  // Both signals below call this, in either order; the shared flag lets only the first call that
  // sees an end report it and release the path.
  const auto end = [download, path, reported] {
    const auto state = download->state();
    if (*reported || (state != QWebEngineDownloadRequest::DownloadInterrupted && !download->isFinished())) return;
    *reported = true;
    PathsInUse().remove(path);
    ShowNotice(Report(download, path));
    if (state == QWebEngineDownloadRequest::DownloadInterrupted) download->cancel();
  };
  // Using the request as context ties these connections to the request object's lifetime.
  QObject::connect(download, &QWebEngineDownloadRequest::stateChanged, download, end);
  QObject::connect(download, &QWebEngineDownloadRequest::isFinishedChanged, download, end);
  download->accept();
}

}  // namespace

void Downloads::Attach(QWebEngineProfile* profile) {
  QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile, &Start);
}

QString Downloads::FreeName(const QString& folder, const QString& suggested) {
  // Backslashes become slashes so that the directory part is dropped whichever separator it used:
  // "..\\dir\\b.txt" yields "b.txt". An empty name, ".", or ".." becomes "download".
  QString name = QFileInfo(QString(suggested).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName().trimmed();
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) name = QStringLiteral("download");
  // "report.tar.gz" becomes "report (1).tar.gz"; ".profile" becomes ".profile (1)".
  const int dot = name.indexOf(QLatin1Char('.'), 1);
  const QString stem = dot < 0 ? name : name.left(dot);
  const QString suffix = dot < 0 ? QString() : name.mid(dot);
  const QDir dir(folder);
  QString candidate = name;
  const auto taken = [&dir](const QString& file) {
    const QFileInfo info(dir.filePath(file));
    // A link counts as taken even when it points nowhere, since exists() is false for such a link.
    return info.exists() || info.isSymLink() || PathsInUse().contains(info.filePath());
  };
  // The candidates run "a.txt", "a (1).txt", "a (2).txt" and so on until one is free.
  for (int n = 1; taken(candidate); ++n)
    candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(suffix);
  return candidate;
}

// Clears every reservation, including those of downloads still running.
void Downloads::Reset() { PathsInUse().clear(); }

}  // namespace desktop
