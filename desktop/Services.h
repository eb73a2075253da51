#pragma once
// Services of the platform layer: the default browser, the modal message
// box, pictures shipped with the program, and the system's appearance.
// The browser and the message box have hooks so tests never leave the
// process or block on a prompt.
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QRect;

namespace desktop {

// Hands an address to the system's default web browser; reports nothing.
void ShowURL(const QString& address);
// Replaces the default browser (nullptr restores it).
void SetShowURLHook(std::function<void(const QString&)> hook);

class MessageDialog {
 public:
  // A modal message box showing one text; returns once it is dismissed.
  // While the application ends unattended (Application::Unattended), or
  // once the window system is gone, the text goes to standard error instead
  // and nothing waits.
  static void Show(const QString& text);
  // Replaces the box (nullptr restores it).
  static void SetHook(std::function<void(const QString&)> hook);
};

// Tells the user something that needs no answer without holding the
// program: a small window of its own that the user dismisses. Once the
// window system is gone the text goes to standard error.
void ShowNotice(const QString& text);
// Replaces the notice (nullptr restores it).
void SetNoticeHook(std::function<void(const QString&)> hook);

// Restores the default browser, the message box, the notice and the folder
// of shipped files (tests, between cases).
void ResetServices();

// A picture with representations for display scales 1, 2 and 3.
class Picture {
 public:
  // One picture from files shipped with the program, for scales 1, 2, 3 in
  // that order; nullptr when none of them can be read.
  static std::shared_ptr<Picture> _OpenFilesFromApp(const QStringList& fileNames);
  // Where shipped files are found: beside the executable unless set.
  static QString ResourceFolder();
  static void SetResourceFolder(const QString& folder);

  QPixmap Pixmap(qreal devicePixelRatio) const;
  void Draw(QPainter& painter, const QRect& target) const;
  int RepresentationCount() const { return int(pixmaps_.size()); }

 private:
  std::vector<QPixmap> pixmaps_;  // by scale, 1 first
};

class Color {
 public:
  // True while the system shows its dark appearance.
  static bool IsDarkMode();
};

}  // namespace desktop
