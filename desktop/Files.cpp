#include "desktop/Files.h"

#include "desktop/Services.h"
#include "desktop/Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace desktop {

namespace {
QString& PreferencesOverride() {
  static QString path;
  return path;
}

// Makes sure the written bytes are on the disk: some file systems (network
// ones, with quotas) report a refused write only here. A file system that
// cannot sync at all is no failure.
bool SyncToDisk(QFileDevice& file) {
#ifdef Q_OS_UNIX
  const int fd = file.handle();
  if (fd < 0) return false;
  while (::fsync(fd) != 0) {
    if (errno == EINTR) continue;
    return errno == EINVAL || errno == EROFS || errno == ENOTSUP;
  }
#else
  (void)file;
#endif
  return true;
}

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Makes `folder` exist. The folders it has to create are the owner's alone:
// the files kept in them are nobody else's business.
bool MakePrivatePath(const QString& folder) {
  QStringList missing;
  QString at = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
  while (!QFileInfo::exists(at)) {
    missing.prepend(at);
    const QString parent = QFileInfo(at).absolutePath();
    if (parent == at) break;
    at = parent;
  }
  for (const QString& path : missing) {
    // Another process may have made it meanwhile.
    if (!QDir().mkdir(path, kOwnerOnly | QFileDevice::ExeOwner) && !QFileInfo(path).isDir()) return false;
  }
  return QFileInfo(folder).isDir();
}
}  // namespace

FolderItem FolderItem::FromRelativeName(const QString& name) {
  return FolderItem(QDir(Picture::ResourceFolder()).filePath(name));
}

QString FolderItem::NativePath() const {
  return QDir::toNativeSeparators(QFileInfo(path_).absoluteFilePath());
}

FolderItem FolderItem::Child(const QString& name) const { return FolderItem(QDir(path_).filePath(name)); }

bool FolderItem::Exists() const { return QFileInfo::exists(path_); }

bool FolderItem::IsFolder() const { return QFileInfo(path_).isDir(); }

std::unique_ptr<TextOutputStream> FolderItem::CreateTextFile() const {
  if (path_.isEmpty()) return nullptr;
  // The new file is renamed over what is there, followed through links:
  // only a regular file may be replaced so, never a device, a pipe, a
  // socket or a folder.
  const QFileInfo info(path_);
  if (info.exists() && !info.isFile()) return nullptr;
  if (!MakePrivatePath(info.absolutePath())) return nullptr;
  // The new file takes the place of a link's target and the link stays.
  auto file = std::make_unique<QSaveFile>(path_);
  if (!file->open(QIODevice::WriteOnly)) return nullptr;
  // Also when the file it replaces was open to others.
  if (!file->setPermissions(kOwnerOnly)) return nullptr;
  return std::make_unique<TextOutputStream>(std::move(file));
}

std::unique_ptr<TextInputStream> FolderItem::OpenAsTextFile() const {
  // Tested before anything is opened: opening a pipe waits for a writer,
  // and opening a device can act on it.
  if (path_.isEmpty() || !QFileInfo(path_).isFile()) return nullptr;
  QFile file;
#ifdef Q_OS_UNIX
  // Tested again on what was opened, in case the name changed meanwhile.
  const int fd = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) ||
      !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return nullptr;
  }
#else
  file.setFileName(path_);
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
#endif
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return nullptr;
  return std::make_unique<TextInputStream>(std::move(bytes));
}

FolderItem SpecialFolder::Preferences() {
  if (!PreferencesOverride().isEmpty()) return FolderItem(PreferencesOverride());
#ifdef Q_OS_WIN
  const QString roaming = qEnvironmentVariable("APPDATA");
  if (!roaming.isEmpty()) return FolderItem(QDir::fromNativeSeparators(roaming));
#endif
  return FolderItem(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

void SpecialFolder::SetPreferencesFolder(const QString& path) { PreferencesOverride() = path; }

TextOutputStream::TextOutputStream(std::unique_ptr<QSaveFile> file) : file_(std::move(file)) {}

TextOutputStream::~TextOutputStream() {
  // Never closed: the previous file stays as it was.
  if (!closed_ && file_) file_->cancelWriting();
}

void TextOutputStream::Write(const QString& text) {
  const QByteArray bytes = text::Encode(text);
  if (file_->write(bytes) != bytes.size()) failed_ = true;
}

void TextOutputStream::WriteLine(const QString& text) {
#ifdef Q_OS_WIN
  Write(text + QStringLiteral("\r\n"));
#else
  Write(text + QLatin1Char('\n'));
#endif
}

bool TextOutputStream::Close() {
  if (closed_) return !failed_;
  closed_ = true;
  // A write that fit in the buffer has not reached the disk yet: the disk
  // may still refuse it (full, over a quota, past a size limit, an I/O
  // error). The new file replaces the old one only when all of it is there;
  // otherwise the old file stays and the new one is removed.
  if (!failed_ && (!file_->flush() || file_->error() != QFileDevice::NoError)) failed_ = true;
  if (!failed_ && !SyncToDisk(*file_)) failed_ = true;
  if (failed_) {
    file_->cancelWriting();
    file_->commit();
    return false;
  }
  if (!file_->commit()) failed_ = true;
  return !failed_;
}

QString TextInputStream::ReadAll() const { return text::Decode(bytes_); }

}  // namespace desktop
