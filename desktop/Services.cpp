/*
 * Provides the platform services: opening an address in the browser, a blocking message box, a
 * non-blocking notice, pictures loaded from shipped files, and the dark-appearance test. The
 * browser, message box and notice each check a process-wide replaceable function first, and when
 * one is set it gets the text instead of the platform call. ResetServices clears all three hooks
 * and the resource-folder override. The message box and the notice write to standard error instead
 * of opening a window when ToStandardError finds that nobody can answer.
 */
#include "desktop/Services.h"

#include "desktop/Application.h"
#include "desktop/Files.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPainter>
#include <QPalette>
#include <QStyleHints>
#include <QUrl>

#include <cstdio>

namespace desktop {

namespace {
// Each hook is a function-local static, built on first use, so any caller reaches the same object
// whatever the order of initialisation.
std::function<void(const QString&)>& ShowURLHook() {
  static std::function<void(const QString&)> hook;
  return hook;
}
std::function<void(const QString&)>& MessageHook() {
  static std::function<void(const QString&)> hook;
  return hook;
}
std::function<void(const QString&)>& NoticeHook() {
  static std::function<void(const QString&)> hook;
  return hook;
}
// Without a window system, or while the system ends the program (nobody
// may be there to answer), a message can only go to standard error. It
// names the program as it was started, so that among several copies under
// names of their own the one that speaks is known.
bool ToStandardError(const QString& text) {
  const Application* app = Application::Instance();
  // False, so the caller opens a window, unless the window system is gone or the application ends
  // unattended; without an Application instance only the window-system test counts.
  if (!Application::WindowSystemGone() && !(app && app->Unattended())) return false;
  const QString name = QFileInfo(Application::ExecutableFile().NativePath()).fileName();
  std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(text));
  std::fflush(stderr);
  return true;
}
QString& ResourceFolderOverride() {
  static QString folder;
  return folder;
}
}  // namespace

void ShowURL(const QString& address) {
  if (ShowURLHook()) {
    ShowURLHook()(address);
    return;
  }
  QDesktopServices::openUrl(QUrl(address, QUrl::TolerantMode));
}

void SetShowURLHook(std::function<void(const QString&)> hook) { ShowURLHook() = std::move(hook); }

void MessageDialog::Show(const QString& text) {
  // Nothing waits for an answer that cannot come.
  if (ToStandardError(text)) return;
  if (MessageHook()) {
    MessageHook()(text);
    return;
  }
  QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok);
  box.exec();
}

void MessageDialog::SetHook(std::function<void(const QString&)> hook) { MessageHook() = std::move(hook); }

void ShowNotice(const QString& text) {
  if (NoticeHook()) {
    NoticeHook()(text);
    return;
  }
  // Here the hook comes before the standard-error check, the reverse of MessageDialog::Show, so a
  // set hook still receives notices while the program ends unattended.
  if (ToStandardError(text)) return;
  // No owner: WA_DeleteOnClose frees the box once the user dismisses it, and show() returns at
  // once, unlike exec().
  auto* box = new QMessageBox(QMessageBox::Information, QCoreApplication::applicationName(), text, QMessageBox::Ok);
  box->setTextFormat(Qt::PlainText);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::NonModal);
  box->show();
}

void SetNoticeHook(std::function<void(const QString&)> hook) { NoticeHook() = std::move(hook); }

void ResetServices() {
  ShowURLHook() = nullptr;
  MessageHook() = nullptr;
  NoticeHook() = nullptr;
  ResourceFolderOverride().clear();
}

std::shared_ptr<Picture> Picture::_OpenFilesFromApp(const QStringList& fileNames) {
  auto picture = std::make_shared<Picture>();
  const QDir folder(ResourceFolder());
  for (int i = 0; i < fileNames.size(); ++i) {
    QPixmap pixmap;
    if (pixmap.load(folder.filePath(fileNames[i]))) {
      // The ratio is the list position plus one, so if the second of three files fails to load,
      // the third still gets ratio 3 and the vector holds ratios 1 and 3.
      pixmap.setDevicePixelRatio(i + 1);
      picture->pixmaps_.push_back(pixmap);
    }
  }
  if (picture->pixmaps_.empty()) return nullptr;
  return picture;
}

QString Picture::ResourceFolder() {
  // An empty override means none is set, so SetResourceFolder with an empty text restores the
  // executable's folder.
  if (!ResourceFolderOverride().isEmpty()) return ResourceFolderOverride();
  return QCoreApplication::applicationDirPath();
}

void Picture::SetResourceFolder(const QString& folder) { ResourceFolderOverride() = folder; }

QPixmap Picture::Pixmap(qreal devicePixelRatio) const {
  // The smallest representation at least as fine as the display, else the
  // finest there is.
  for (const QPixmap& pixmap : pixmaps_)
    if (pixmap.devicePixelRatio() >= devicePixelRatio) return pixmap;
  // Relies on pixmaps_ being in ascending ratio: with ratios 1, 2, 3 a display of 1.5 gets 2, and
  // a display of 4 gets 3.
  return pixmaps_.empty() ? QPixmap() : pixmaps_.back();
}

void Picture::Draw(QPainter& painter, const QRect& target) const {
  const QPixmap pixmap = Pixmap(painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
  if (pixmap.isNull()) return;
  // A 200x200 file at ratio 2 covers 100x100 logical pixels; only the target's top-left corner is
  // used, and its size is ignored.
  const QSizeF logical = pixmap.deviceIndependentSize();
  painter.drawPixmap(QRectF(target.topLeft(), logical), pixmap, QRectF(pixmap.rect()));
}

bool Color::IsDarkMode() {
  const QPalette palette = QGuiApplication::palette();
  // Dark when the window background is darker than the text drawn on it.
  return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

}  // namespace desktop
