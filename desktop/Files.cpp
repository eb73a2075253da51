#include "desktop/Files.h"

#include "desktop/Services.h"
#include "desktop/Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace desktop {

namespace {
QString& PreferencesOverride() {
  static QString path;
  return path;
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
  if (path_.isEmpty() || IsFolder()) return nullptr;
  const bool existed = Exists();
  const QFileInfo info(path_);
  if (!QDir().mkpath(info.absolutePath())) return nullptr;
  auto file = std::make_unique<QSaveFile>(path_);
  if (!file->open(QIODevice::WriteOnly)) return nullptr;
  if (!existed) file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  return std::make_unique<TextOutputStream>(std::move(file));
}

std::unique_ptr<TextInputStream> FolderItem::OpenAsTextFile() const {
  QFile file(path_);
  if (IsFolder() || !file.open(QIODevice::ReadOnly)) return nullptr;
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
  if (failed_) {
    file_->cancelWriting();
    file_->commit();
    return false;
  }
  return file_->commit();
}

QString TextInputStream::ReadAll() const { return text::Decode(bytes_); }

}  // namespace desktop
