#pragma once
// The embedded web view: a Chromium-based view (Qt WebEngine) with
// persistent site data per application, the page's own edit commands, and
// the engine's treatment of new-window requests.
#include "desktop/Controls.h"

#include <QUrl>

class QWebEngineProfile;
class QWebEngineView;

namespace desktop {

class HTMLViewer : public RectControl {
  Q_OBJECT
 public:
  explicit HTMLViewer(Window* owner);

  // Loads an address as a browser's address bar reads it: a bare host (or
  // host:port) loads over the network, a file path or file: address loads
  // the file, the empty address shows a blank page.
  void LoadURL(const QString& address);
  static QUrl AddressToUrl(const QString& address);
  // The last address asked for.
  const QString& RequestedAddress() const { return requested_; }

  // The page's own edit commands; each returns true when carried out.
  bool _EditCut_Action();
  bool _EditCopy_Action();
  bool _EditPaste_Action();
  bool _EditSelectAll_Action();
  bool _EditClear_Action() { return false; }

  QWebEngineView* View() const { return view_; }
  void RaiseOpen() override { Open.Raise(this); }

  Event<void(HTMLViewer*)> Open;

  static void SetNewWindowsBlocked(bool blocked);
  // The profile holding the application's cookies, storage and cache.
  static QWebEngineProfile* SiteProfile();
  // Storage folder name for a site-data key (safe as a single path part).
  static QString StorageName(const QString& key);

 protected:
  bool SetOwnProperty(const QString& name, const QVariant& value) override;

 private:
  QWebEngineView* view_;
  QString requested_;
};

}  // namespace desktop
