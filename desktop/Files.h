#pragma once
// File items: a path that may or may not exist, the per-user preferences
// folder, and text streams. A text file is written to a new file beside the
// old one and replaces it only once complete, so a failed write leaves the
// previous file whole. Text files are regular files: a device, a pipe, a
// socket or a folder under the name (or at the end of a link) is neither
// read nor replaced.
#include <QByteArray>
#include <QString>

#include <memory>

class QSaveFile;

namespace desktop {

class TextOutputStream;
class TextInputStream;

class FolderItem {
 public:
  FolderItem() = default;
  explicit FolderItem(const QString& path) : path_(path) {}

  // A bare, relative name is taken in the folder of the program's shipped
  // files (beside the executable).
  static FolderItem FromRelativeName(const QString& name);

  const QString& Path() const { return path_; }
  // The absolute native path.
  QString NativePath() const;
  FolderItem Child(const QString& name) const;
  bool Exists() const;
  bool IsFolder() const;

  // Creates the file, or replaces an existing regular one, and returns a
  // stream on it; nullptr when it cannot. Through a symbolic link the
  // link's target is replaced and the link stays. The file written is
  // readable and writable by its owner only (it may hold a password), and
  // folders created on the way to it are private to the owner too.
  std::unique_ptr<TextOutputStream> CreateTextFile() const;
  // A stream on the whole of an existing regular file; nullptr when there
  // is none or it cannot be read.
  std::unique_ptr<TextInputStream> OpenAsTextFile() const;

 private:
  QString path_;
};

class SpecialFolder {
 public:
  // The per-user preferences folder: $XDG_CONFIG_HOME or ~/.config on Linux,
  // the roaming application-data folder on Windows.
  static FolderItem Preferences();
  // Tests point it elsewhere; the empty text restores the default.
  static void SetPreferencesFolder(const QString& path);
};

class TextOutputStream {
 public:
  explicit TextOutputStream(std::unique_ptr<QSaveFile> file);
  ~TextOutputStream();
  // Writes the text and the platform's line end. The text is written as
  // UTF-8; bytes carried through from a read come back as they were.
  void WriteLine(const QString& text);
  void Write(const QString& text);
  // Completes the file. False when anything failed, up to the disk refusing
  // bytes that a Write had already taken: the previous file is then
  // untouched and nothing of the new one is left.
  bool Close();

 private:
  std::unique_ptr<QSaveFile> file_;
  bool failed_ = false;
  bool closed_ = false;
};

class TextInputStream {
 public:
  explicit TextInputStream(QByteArray bytes) : bytes_(std::move(bytes)) {}
  QString ReadAll() const;
  void Close() {}

 private:
  QByteArray bytes_;
};

}  // namespace desktop
