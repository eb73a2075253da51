#pragma once
// The embedded web view: a Chromium-based view (Qt WebEngine) with
// persistent site data per application, the page's own edit commands,
// downloads into the user's download folder, page dialogs that never hold
// the window, and the treatment of a page's requests for new windows: a
// script's pop-up with window features (a sign-in window) opens in a window
// of its own that keeps its opener; every other new tab or window goes to
// the default browser; nothing opens that the user did not ask for. Before
// its window closes, the page may ask the user whether to leave it.
#include "desktop/Controls.h"

#include <QUrl>

#include <functional>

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
  // Observes every load asked of any web view (nullptr: none). The engine
  // merges loads asked in quick succession, so only here does a load asked
  // twice show.
  static void SetLoadHook(std::function<void(HTMLViewer*, const QString&)> hook);
  // The last address asked for.
  const QString& RequestedAddress() const { return requested_; }

  // The page's own edit commands; each returns true when carried out.
  bool _EditCut_Action();
  bool _EditCopy_Action();
  bool _EditPaste_Action();
  bool _EditSelectAll_Action();
  bool _EditClear_Action() { return false; }
  // Whether the page can carry out the edit entry now: Cut and Copy with a
  // selection, Paste with something to paste, never Delete.
  bool MenuItemAvailable(const QString& itemName) const override;

  // While on, every request of a page (in every view) to open a new window
  // is refused: no pop-up window opens and nothing goes to the default
  // browser. Off at start.
  static void SetNewWindowsBlocked(bool blocked);
  static bool NewWindowsBlocked();
  // No load hook, new windows allowed: as at start (tests, between cases).
  static void ResetHooks();

  // Asks the page whether it may close: the engine runs its beforeunload
  // handler, which may have the user asked "Leave page?". `answer` gets true
  // once the page may close and false when the user chose to stay at the
  // question asked for this close; it is not called while the page does not
  // answer (a hung handler).
  void AskToClose(std::function<void(bool leave)> answer);
  // The page's alert, confirm or prompt waits for the user.
  bool PageDialogShown() const;
  // A question whether to leave a page is on the screen, in any window.
  // While it waits, the page holds the process it shares with the pages of
  // the same site in other windows: none of them can answer meanwhile.
  static bool LeaveQuestionShown();
  // Runs `then` at once when no such question is on the screen, else from
  // the event loop once none is; never when `context` is gone by then.
  static void WhenNoLeaveQuestion(QObject* context, std::function<void()> then);
  // The question of a page (an alert, confirm or prompt, or whether to
  // leave it) on the screen, the last shown when there are several;
  // nullptr when none is.
  static QWidget* ShownQuestion();

  QWebEngineView* View() const { return view_; }
  void RaiseOpen() override { Open.Raise(this); }

  Event<void(HTMLViewer*)> Open;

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
