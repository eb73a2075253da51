// The password prompt, the preferences dialog, the about box and the
// application's menu commands, driven as a user drives them.
#include "gui_support.h"

#include "app/UpdateCheck.h"
#include "desktop/Controls.h"
#include "desktop/HTMLViewer.h"
#include "desktop/Menus.h"
#include "dialogs/Message.h"
#include "dialogs/Splash.h"
#include "dialogs/passWin.h"
#include "dialogs/prefsWin.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>
#include <utility>

namespace {

// Reads a text file as lines so that tests can compare them exactly. It decodes UTF-8, splits on
// '\n', strips every '\r' so that CRLF and LF files compare alike, and drops the one empty entry a
// trailing newline leaves; "a\r\nb\n" gives {"a","b"}.
QStringList FileLines(const QString& path) {
  QFile file(path);
  // A missing or unreadable file gives an empty list rather than a failure, so a case can expect
  // {} when the preferences were never written.
  if (!file.open(QIODevice::ReadOnly)) return {};
  QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
  for (QString& line : lines) line.remove('\r');
  // Only one trailing empty entry goes: "a\n\n" still gives {"a", ""}.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// Fixture for the dialog cases. On top of ProgramTest, it points picture lookup at the source
// tree's resources for each test and clears the folder afterwards, so a test that moves the folder
// (as the Help case does) cannot carry that into the next test.
class DialogTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    desktop::Picture::SetResourceFolder(QStringLiteral(QUILLON_SOURCE_DIR "/resources"));
  }
  void TearDown() override {
    // Cleared before the base TearDown, the reverse of the order in SetUp.
    desktop::Picture::SetResourceFolder(QString());
    ProgramTest::TearDown();
  }

  // The file lives in the per-test prefsFolder. Tests delete it and read it back to see what
  // opening and Save write.
  QString PrefsPath() const { return prefsFolder.filePath("qlon_quillontest.ini"); }

  // Starts the program with its preferences read and its main window shown.
  class App& Open(const QString& address = "about:blank", const QString& password = QString()) {
    // Order matters: preferences are read with "R" before theURL and thePASS are overwritten, so
    // the given address and password win over the file. The main window is shown only after that.
    class App& app = Start();
    app.Preferences("R");
    app.theURL = address;
    app.thePASS = password;
    Window1().Show();
    return app;
  }

  // Chooses "Preferences..." and, once the password prompt is shown, lets
  // `answer` act on it (the command waits in the prompt's modal display).
  void ChoosePreferencesAnswering(const std::function<void(class passWin&)>& answer) {
    // Set only inside the timer callback. If the command returns without the callback running, no
    // modal prompt was ever shown, and the EXPECT after the command reports it.
    bool prompted = false;
    // Both timers belong to the application object: one still pending when
    // the case ends goes with it, and cannot fire in a later case.
    QTimer::singleShot(0, &App(), [&] {
      // A zero-delay timer fires only once an event loop runs. Here that loop is the modal one the
      // menu command enters to show the prompt, so the prompt can be looked up by its class name.
      desktop::Window* open = App().GetImplicitWindow(passWin::kFullClassName);
      // An ASSERT in a lambda returns only from the lambda: the answer is skipped and the 5000 ms
      // watchdog below is never armed.
      ASSERT_NE(open, nullptr) << "no password prompt";
      prompted = true;
      answer(*static_cast<class passWin*>(open));
      // A prompt the answer did not close would hold the command for ever.
      QTimer::singleShot(5000, &App(), [] {
        if (desktop::Window* still = App().GetImplicitWindow(passWin::kFullClassName)) {
          ADD_FAILURE() << "the password prompt stayed open";
          still->Close();
        }
      });
    });
    // Blocks until the prompt's modal display ends; both timer callbacks run inside this call.
    App().ChooseMenuItem("menuPrefs");
    EXPECT_TRUE(prompted);
  }

  // Only looks the dialog up by class name, so asking does not create one. prefsWin() is used
  // elsewhere to get a dialog even when none is open.
  bool PrefsDialogOpen() const { return App().GetImplicitWindow(prefsWin::kFullClassName) != nullptr; }
};

// The stored password is "S3cret pass". Only that exact text, confirmed by OK or Enter, lets it
// through. A change of letter case, a doubled inner blank or an empty field refuses, and so do
// Cancel and the close box, even with the right text.
TEST_F(DialogTest, ThePasswordPromptLetsOnlyTheExactPasswordThrough) {
  struct Case {
    const char* what;
    QString typed;
    std::function<void(class passWin&)> answer;
    bool through;
  };
  const auto ok = [](class passWin& w) { w.PushButton1()->Push(); };
  const auto enter = [](class passWin& w) {
    QTest::keyClick(w.editPassPass()->Widget(), Qt::Key_Return);
  };
  const auto cancel = [](class passWin& w) { w.PushButton2()->Push(); };
  // close() goes through the window system's close, the route of the title bar's close box, not
  // the program's own Close().
  const auto closeBox = [](class passWin& w) { w.close(); };
  const Case cases[] = {
      {"correct, OK", "S3cret pass", ok, true},
      {"correct, Enter", "S3cret pass", enter, true},
      {"wrong, OK", "secret", ok, false},
      {"letter case differs", "s3cret pass", ok, false},
      {"blanks inside differ", "S3cret  pass", ok, false},
      {"empty", "", ok, false},
      {"correct, then Cancel", "S3cret pass", cancel, false},
      {"correct, then the close box", "S3cret pass", closeBox, false},
  };
  // One application object for all cases; only the prompt is reopened for each case.
  class App& app = Open("about:blank", "S3cret pass");
  for (const Case& c : cases) {
    // An earlier correct entry must not carry over to this prompt.
    app.passOK = true;
    ChoosePreferencesAnswering([&](class passWin& prompt) {
      EXPECT_TRUE(prompt.editPassPass()->Text().isEmpty()) << c.what << ": a new prompt starts empty";
      EXPECT_TRUE(prompt.editPassPass()->Password()) << c.what << ": the field is masked";
      auto* edit = static_cast<QLineEdit*>(prompt.editPassPass()->Widget());
      // Waits up to 2000 ms, since focus arrives only after the window has been activated.
      EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == edit; }, 2000))
          << c.what << ": typing goes to the password field";
      // Typed key by key, as a user types, rather than set with SetText, so the field's own key
      // handling is exercised.
      QTest::keyClicks(edit, c.typed);
      c.answer(prompt);
    });
    EXPECT_EQ(app.passOK, c.through) << c.what;
    EXPECT_EQ(PrefsDialogOpen(), c.through) << c.what;
    EXPECT_EQ(app.GetImplicitWindow(passWin::kFullClassName), nullptr) << c.what << ": the prompt closed";
    // Closed, and its deferred deletion flushed below, so the next case's PrefsDialogOpen() starts
    // from false.
    if (PrefsDialogOpen()) prefsWin().Close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // messages records what the message box would have shown; across all eight cases nothing is
  // recorded.
  EXPECT_TRUE(messages.isEmpty()) << "a refusal shows no message";
}

// Blanks at either end of a password are hidden from the user and the file
// does not keep them: they never count, neither in what was stored nor in
// what is typed. A password of blanks alone still asks.
TEST_F(DialogTest, BlanksAtTheEndsOfAPasswordNeverCount) {
  // Worked through: stored "abc  " and typed "abc" both come to "abc" and pass. "a b" against "ab"
  // fails because inner blanks count. Stored "  " and typed "" both come to empty and pass, yet
  // the prompt is still shown. "\tabc" shows that a tab at an end counts as a blank too.
  const struct {
    QString stored, typed;
    bool through;
  } cases[] = {
      {"abc  ", "abc", true}, {"abc  ", "abc  ", true}, {"abc", " abc ", true}, {"\tabc", "abc", true},
      {"a b", "ab", false},   {"abc  ", "abc d", false}, {"  ", "", true},     {"  ", "x", false},
  };
  for (const auto& c : cases) {
    const std::string what = "stored \"" + c.stored.toStdString() + "\", typed \"" + c.typed.toStdString() + "\"";
    // Each case needs its own stored password, so each gets a fresh application object, released
    // at the end of the iteration.
    class App& app = Open("about:blank", c.stored);
    ChoosePreferencesAnswering([&](class passWin& prompt) {
      QTest::keyClicks(prompt.editPassPass()->Widget(), c.typed);
      prompt.PushButton1()->Push();
    });
    EXPECT_EQ(app.passOK, c.through) << what;
    EXPECT_EQ(PrefsDialogOpen(), c.through) << what;
    // Released, and its deferred deletes flushed, before the next Open builds another application
    // object.
    ReleaseApplicationObject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Gives `target` the keyboard focus, as Tab or a click would, and presses
// `keys` one after the other wherever the focus is then.
void PressKeys(QWidget* target, std::initializer_list<Qt::Key> keys) {
  // Activation and focus land asynchronously, so both are retried inside the wait for up to 5000
  // ms until the target holds the focus. TabFocusReason makes the change look like a Tab. If focus
  // never arrives, the ASSERT returns from the helper before any key is pressed.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        target->window()->activateWindow();
        target->setFocus(Qt::TabFocusReason);
        return QApplication::focusWidget() == target;
      },
      5000))
      << "the focus does not reach the control";
  // Each key goes to whichever widget holds the focus at that moment, so a Tab in the list moves
  // the later keys to the next control.
  for (const Qt::Key key : keys) QTest::keyClick(QApplication::focusWidget(), key);
}

// Enter (and Space) on a focused button presses that button; Enter in a text
// field presses the default button. Enter on a focused "Cancel" must not let
// the correct password through.
TEST_F(DialogTest, ThePasswordPromptAnswersTheKeysOnTheButtonThatHasTheFocus) {
  using Focus = std::function<QWidget*(class passWin&)>;
  const Focus field = [](class passWin& w) { return w.editPassPass()->Widget(); };
  const Focus ok = [](class passWin& w) { return w.PushButton1()->Widget(); };
  const Focus cancel = [](class passWin& w) { return w.PushButton2()->Widget(); };
  const struct {
    const char* what;
    Focus focus;
    std::initializer_list<Qt::Key> keys;
    bool through;  // "OK" ran with the correct password
  } cases[] = {
      {"Enter in the field", field, {Qt::Key_Return}, true},
      {"Enter on OK", ok, {Qt::Key_Return}, true},
      {"Space on OK", ok, {Qt::Key_Space}, true},
      {"Enter on Cancel", cancel, {Qt::Key_Return}, false},
      {"keypad Enter on Cancel", cancel, {Qt::Key_Enter}, false},
      {"Space on Cancel", cancel, {Qt::Key_Space}, false},
      {"Tab from OK to Cancel, Enter", ok, {Qt::Key_Tab, Qt::Key_Return}, false},
  };
  // The password goes into the field with SetText, not typed, because only the keys on the focused
  // control are under test.
  class App& app = Open("about:blank", "pw");
  for (const auto& c : cases) {
    // Starts at the opposite of the expected value, so whichever way a case ends, the prompt
    // itself must have set the flag.
    app.passOK = !c.through;
    ChoosePreferencesAnswering([&](class passWin& prompt) {
      prompt.editPassPass()->SetText("pw");
      PressKeys(c.focus(prompt), c.keys);
    });
    EXPECT_EQ(app.passOK, c.through) << c.what;
    EXPECT_EQ(PrefsDialogOpen(), c.through) << c.what;
    if (PrefsDialogOpen()) prefsWin().Close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Tab to "Cancel" and Enter drops the edits as a click on "Cancel" does;
// Enter in either field saves them, as the default button does.
TEST_F(DialogTest, ThePreferencesDialogAnswersTheKeysOnTheButtonThatHasTheFocus) {
  using Focus = std::function<QWidget*(class prefsWin&)>;
  const Focus address = [](class prefsWin& w) { return w.EditURL()->Widget(); };
  const Focus password = [](class prefsWin& w) { return w.EditPASS()->Widget(); };
  const Focus save = [](class prefsWin& w) { return w.btnSavePrefs()->Widget(); };
  const Focus cancel = [](class prefsWin& w) { return w.btnCancelPrefs()->Widget(); };
  const struct {
    const char* what;
    Focus focus;
    std::initializer_list<Qt::Key> keys;
    bool saved;
  } cases[] = {
      {"Enter in the address field", address, {Qt::Key_Return}, true},
      {"Enter in the password field", password, {Qt::Key_Enter}, true},
      {"Enter on Save", save, {Qt::Key_Return}, true},
      {"Space on Save", save, {Qt::Key_Space}, true},
      {"Enter on Cancel", cancel, {Qt::Key_Return}, false},
      {"keypad Enter on Cancel", cancel, {Qt::Key_Enter}, false},
      {"Space on Cancel", cancel, {Qt::Key_Space}, false},
      {"Tab from Save to Cancel, Enter", save, {Qt::Key_Tab, Qt::Key_Return}, false},
  };
  // The address at opening and the one typed. A save is recognised by the edited one appearing in
  // the application, the file and the main window's page.
  const QString start = "https://mail.example.org/";
  const QString edited = "https://other.example.org/";
  for (const auto& c : cases) {
    // Removed before Open, so the file read just after opening is what opening alone writes, which
    // the ASSERT pins to one header line.
    QFile::remove(PrefsPath());
    class App& app = Open(start);
    const QStringList fileBefore = FileLines(PrefsPath());
    ASSERT_EQ(fileBefore, QStringList({"# Quillon prefs"})) << c.what;
    // No password is stored here, so the dialog opens straight from the command with no prompt.
    ASSERT_TRUE(app.ChooseMenuItem("menuPrefs"));
    ASSERT_TRUE(PrefsDialogOpen()) << c.what;
    prefsWin().EditURL()->SetText(edited);
    prefsWin().EditPASS()->SetText("new pw");
    PressKeys(c.focus(prefsWin()), c.keys);
    // Flushes the dialog's deferred deletion, so the lookup below no longer finds a dialog that
    // Save or Cancel closed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_FALSE(PrefsDialogOpen()) << c.what << ": the dialog stayed open";
    // Compared as std::string so that a failure prints readable values.
    EXPECT_EQ(app.theURL.toStdString(), (c.saved ? edited : start).toStdString()) << c.what;
    EXPECT_EQ(app.thePASS.toStdString(), c.saved ? "new pw" : "") << c.what;
    // Both sides are joined with " | " so that a mismatch prints the whole file in one message. A
    // save gives four lines, the edited address and the new password among them. A cancel must
    // leave exactly the lines written at opening.
    EXPECT_EQ(FileLines(PrefsPath()).join(" | ").toStdString(),
              (c.saved ? QStringList({"# Quillon prefs", edited + "\tQuillonTest;", "win:0:45:960:640",
                                      "new pw\tQuillonTest:password"})
                       : fileBefore)
                  .join(" | ")
                  .toStdString())
        << c.what;
    // After Save the main window's page is asked for the edited address; after Cancel it keeps the
    // opening one.
    EXPECT_EQ(Window1().URL()->RequestedAddress().toStdString(), (c.saved ? edited : start).toStdString()) << c.what;
    EXPECT_TRUE(messages.isEmpty()) << c.what;
    if (PrefsDialogOpen()) prefsWin().Close();
    ReleaseApplicationObject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// The about box has no buttons: Enter and Space there press nothing, open
// nothing and close nothing.
TEST_F(DialogTest, KeysInTheAboutBoxDoNothing) {
  class App& app = Open();
  ASSERT_TRUE(app.ChooseMenuItem("EditAboutQuillon"));
  class Splash& box = Splash();
  box.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
    // With no focused widget the keys go to the box itself. Each key is also sent to the link
    // label, which must not open the page either.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &box;
    QTest::keyClick(target, key);
    QTest::keyClick(box.StaticText2()->Widget(), key);
  }
  // shown records addresses handed to the browser. It stays empty, so no key opened the link.
  EXPECT_TRUE(shown.isEmpty());
  // The same object is still registered and visible, so no key closed the box.
  EXPECT_EQ(app.GetImplicitWindow(Splash::kFullClassName), &box);
  EXPECT_TRUE(box.Visible());
  EXPECT_TRUE(Window1().Visible());
}

// With thePASS empty the command opens the dialog at once, and the field shows the stored password
// unmasked. A second choice reuses the open dialog, and Cancel or the close box leave the
// application's values alone.
TEST_F(DialogTest, WithoutAPasswordThePreferencesOpenAtOnceAndOnlyOnce) {
  class App& app = Open("https://mail.example.org/", "");
  EXPECT_TRUE(app.ChooseMenuItem("menuPrefs"));
  ASSERT_TRUE(PrefsDialogOpen());
  class prefsWin& dialog = prefsWin();
  EXPECT_EQ(dialog.EditURL()->Text(), "https://mail.example.org/");
  EXPECT_EQ(dialog.EditPASS()->Text(), "");
  EXPECT_FALSE(dialog.EditPASS()->Password()) << "the stored password is shown in clear";

  // Chosen again while open: the same dialog, edits in progress kept.
  dialog.EditURL()->SetText("edited");
  EXPECT_TRUE(app.ChooseMenuItem("menuPrefs"));
  // Same identity: choosing the command again keeps the open dialog, with its edits.
  EXPECT_EQ(&prefsWin(), &dialog);
  EXPECT_EQ(dialog.EditURL()->Text(), "edited");

  // Cancel stores nothing; the next dialog shows the application's values.
  dialog.btnCancelPrefs()->Push();
  // Flushes the deferred delete so the lookup no longer finds the cancelled dialog.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(PrefsDialogOpen());
  EXPECT_EQ(app.theURL, "https://mail.example.org/");
  // This prefsWin() builds a new dialog. It shows the application's address, not the dropped
  // "edited".
  EXPECT_EQ(prefsWin().EditURL()->Text(), "https://mail.example.org/");
  prefsWin().close();  // the close box: the same as Cancel
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(app.theURL, "https://mail.example.org/");
}

TEST_F(DialogTest, SaveStoresChangedValuesWritesTheFileAndLoadsTheAddress) {
  PageServer server;
  const QString base = server.Base();
  // kUnchanged: Save with identical values writes no file. kStored: a changed value is stored and
  // written. kRefused: a value that would be misread when the file is read back is refused with
  // one message, and the dialog stays open with the edits.
  enum Outcome { kUnchanged, kStored, kRefused };
  struct Case {
    const char* what;
    QString url, pass;      // typed into the dialog
    Outcome outcome;
    QStringList fileAfter;  // the preferences file afterwards (nothing when not written)
  };
  const QString start = base + "/Start";
  // The expected lines of a written file for a given address and password.
  const auto file = [](const QString& url, const QString& pass) {
    return QStringList({"# Quillon prefs", url + "\tQuillonTest;", "win:0:45:960:640", pass + "\tQuillonTest:password"});
  };
  const Case cases[] = {
      {"nothing changed", start, "pw", kUnchanged, {}},
      {"only the password", start, "Other", kStored, file(start, "Other")},
      {"only the address", base + "/Inbox", "pw", kStored, file(base + "/Inbox", "pw")},
      {"the address in other letter case", base + "/start", "pw", kStored, file(base + "/start", "pw")},
      {"the password in other letter case", start, "PW", kStored, file(start, "PW")},
      {"a value read back as a comment", "  #inbox", "pw", kRefused, {}},
      {"a value read back as the geometry", start, "WIN:1:2:3:4", kRefused, {}},
  };
  for (const Case& c : cases) {
    // Opened with start and "pw". The file is deleted afterwards, so any file found later was
    // written by Save.
    class App& app = Open(start, "pw");
    QFile::remove(PrefsPath());
    messages.clear();
    // A password is stored, so the prompt must be answered correctly before the dialog opens.
    ChoosePreferencesAnswering([](class passWin& prompt) {
      prompt.editPassPass()->SetText("pw");
      prompt.PushButton1()->Push();
    });
    ASSERT_TRUE(PrefsDialogOpen()) << c.what;
    class prefsWin& dialog = prefsWin();
    dialog.EditURL()->SetText(c.url);
    dialog.EditPASS()->SetText(c.pass);
    dialog.btnSavePrefs()->Push();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A refused value keeps the dialog open so the user can correct it; every other outcome closes
    // it.
    EXPECT_EQ(PrefsDialogOpen(), c.outcome == kRefused) << c.what << ": only a refused value keeps the dialog open";
    EXPECT_EQ(messages.size(), c.outcome == kRefused ? 1 : 0) << c.what;
    if (c.outcome == kRefused) {
      EXPECT_EQ(prefsWin().EditURL()->Text(), c.url) << c.what << ": the edits stay";
      EXPECT_EQ(prefsWin().EditPASS()->Text(), c.pass) << c.what << ": the edits stay";
      prefsWin().Close();
    }
    const bool stored = c.outcome == kStored;
    // Unless the values were stored, the application keeps what it was opened with.
    EXPECT_EQ(app.theURL, stored ? c.url : start) << c.what;
    EXPECT_EQ(app.thePASS, stored ? c.pass : QString("pw")) << c.what;
    // An empty fileAfter means no file at all. For example "the address in other letter case"
    // differs from start only in case: it counts as a change and is written.
    EXPECT_EQ(FileLines(PrefsPath()), c.fileAfter) << c.what;
    // The main window's title follows the stored address.
    EXPECT_EQ(Window1().Title(), stored ? c.url : start) << c.what;
    EXPECT_EQ(Window1().URL()->RequestedAddress(), stored ? c.url : start) << c.what;
    ReleaseApplicationObject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// The main window was closed while the preferences stayed open. A changed
// Save brings it back with the new address where it was; Cancel and the
// close box end the program, as the last window closing does.
TEST_F(DialogTest, SaveAfterTheMainWindowClosedBringsItBackAndOtherwiseTheProgramEnds) {
  enum Way { kSave, kCancel, kCloseBox };
  const struct {
    const char* what;
    Way way;
  } cases[] = {{"Save", kSave}, {"Cancel", kCancel}, {"the close box", kCloseBox}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    class App& app = Open("about:blank");
    // Uncommon geometry set before closing, so a window that comes back at 30,70 with size 700×500
    // can be told from one placed by default.
    Window1().SetLeft(30);
    Window1().SetTop(70);
    Window1().SetWidth(700);
    Window1().SetHeight(500);
    app.ChooseMenuItem("menuPrefs");
    ASSERT_TRUE(PrefsDialogOpen());
    ASSERT_TRUE(CloseAndWait(Window1()));
    // A short wait, so that a quit started by the close would already show in Quitting().
    QTest::qWait(100);
    ASSERT_FALSE(app.Quitting()) << "the open dialog keeps the program running";

    class prefsWin& dialog = prefsWin();
    dialog.EditURL()->SetText("about:blank#new");
    if (c.way == kSave) dialog.btnSavePrefs()->Push();
    else if (c.way == kCancel) dialog.btnCancelPrefs()->Push();
    else dialog.Close();
    // 300 ms for the dialog's close, the quit or the main window's return to settle.
    QTest::qWait(300);

    EXPECT_FALSE(PrefsDialogOpen());
    // Only Save keeps the program running; Cancel and the close box end it as the last window
    // closing would.
    EXPECT_EQ(app.Quitting(), c.way != kSave);
    desktop::Window* main = app.GetImplicitWindow(Window1::kFullClassName);
    if (c.way == kSave) {
      ASSERT_NE(main, nullptr) << "no main window came back";
      EXPECT_TRUE(main->Visible());
      EXPECT_EQ(main->Title(), "about:blank#new");
      EXPECT_EQ(Window1().URL()->RequestedAddress(), "about:blank#new");
      EXPECT_EQ(QRect(int(main->Left()), int(main->Top()), int(main->Width()), int(main->Height())),
                QRect(30, 70, 700, 500))
          << "the main window comes back where it was";
      // value(1) is the second line, or an empty string when the file has fewer lines, so a
      // missing file fails the comparison instead of reading past the end.
      EXPECT_EQ(FileLines(PrefsPath()).value(1), "about:blank#new\tQuillonTest;");
    } else {
      EXPECT_EQ(main, nullptr);
    }
    ReleaseApplicationObject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Saving with both fields empty clears thePASS, theURL and the window title. Once the password is
// empty, the next command opens the dialog straight away.
TEST_F(DialogTest, EmptiedPasswordRemovesThePromptFromThePreferences) {
  class App& app = Open("about:blank", "pw");
  ChoosePreferencesAnswering([](class passWin& prompt) {
    prompt.editPassPass()->SetText("pw");
    prompt.PushButton1()->Push();
  });
  ASSERT_TRUE(PrefsDialogOpen());
  prefsWin().EditPASS()->SetText("");
  prefsWin().EditURL()->SetText("");
  prefsWin().btnSavePrefs()->Push();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(app.thePASS, "");
  EXPECT_EQ(app.theURL, "");
  EXPECT_EQ(Window1().Title(), "");
  // From now on the dialog opens without a prompt.
  app.ChooseMenuItem("menuPrefs");
  EXPECT_TRUE(PrefsDialogOpen());
}

TEST_F(DialogTest, TheAboutBoxIsOneBoxWhoseLinkOpensTheDownloadPage) {
  class App& app = Open();
  EXPECT_TRUE(app.ChooseMenuItem("EditAboutQuillon"));
  class Splash& box = Splash();
  EXPECT_TRUE(box.Visible());
  // Fixed title and size of the box.
  EXPECT_EQ(box.Title(), "Untitled");
  EXPECT_EQ(box.Width(), 264);
  EXPECT_EQ(box.Height(), 328);
  EXPECT_EQ(box.StaticText1()->Text(), "Quillon\r\nv3.5\r\n\r\nCopyright (c) 2026 Quillon Software");
  EXPECT_EQ(box.StaticText2()->Text(), "Quillon Website");
  EXPECT_TRUE(box.StaticText2()->Widget()->font().underline());
  ASSERT_NE(box.ImageWell1()->Image(), nullptr);
  // The image is the same pointer qlon152() returns, so every box shares one picture instead of
  // building its own.
  EXPECT_EQ(box.ImageWell1()->Image(), qlon152()) << "the picture is built once";

  // Chosen again while the box is open: the same box is returned.
  app.ChooseMenuItem("EditAboutQuillon");
  EXPECT_EQ(&Splash(), &box) << "no second box";

  // A press on the link opens the page and leaves the box open, every time.
  QWidget* link = box.StaticText2()->Widget();
  // Two clicks at the link's centre, and each records the download page address once.
  QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
  QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
  EXPECT_EQ(shown, QStringList({DownloadPageAddress(), DownloadPageAddress()}));
  EXPECT_NE(app.GetImplicitWindow(Splash::kFullClassName), nullptr);

  // A press on the box's own surface, between the picture and the text.
  QTest::mouseClick(box.Content(), Qt::LeftButton, {}, QPoint(132, 190));
  EXPECT_EQ(app.GetImplicitWindow(Splash::kFullClassName), nullptr);
}

// Each case sets a palette and only then builds the box through Splash(), so the link colour read
// reflects the appearance at opening: (0,0,255) on the light palette, (0,178,238) on the dark one.
TEST_F(DialogTest, TheLinkTakesItsColourFromTheAppearanceAtOpening) {
  Open();
  const QPalette original = QApplication::palette();
  struct Case {
    const char* what;
    QColor window, text;
    QColor link;
  } cases[] = {
      {"light", Qt::white, Qt::black, QColor(0, 0, 255)},
      {"dark", QColor(30, 30, 30), QColor(230, 230, 230), QColor(0, 178, 238)},
  };
  for (const Case& c : cases) {
    // Only Window and WindowText change; the other roles stay as in the original palette.
    QPalette palette = original;
    palette.setColor(QPalette::Window, c.window);
    palette.setColor(QPalette::WindowText, c.text);
    QApplication::setPalette(palette);
    auto* link = static_cast<QLabel*>(Splash().StaticText2()->Widget());
    EXPECT_EQ(link->palette().color(QPalette::WindowText), c.link) << c.what;
    // Closed and deleted, so the next case's Splash() builds a new box under its own palette.
    Splash().Close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Puts the application palette back for the tests that follow.
  QApplication::setPalette(original);
}

// On a dark desktop, texts designed in the default black take the
// desktop's text colour, in every dialog, and follow the desktop's palette
// while the dialogs are open; other designed colours stay, and the text
// fields keep their black on white.
TEST_F(DialogTest, TextsInTheDefaultBlackTakeTheColourOfADarkDesktop) {
  Open();
  const QPalette original = QApplication::palette();
  // Its destructor restores the original palette when the test ends, also when an ASSERT returns
  // early.
  struct Restore {
    QPalette palette;
    ~Restore() { QApplication::setPalette(palette); }
  } restore{original};
  QPalette dark = original;
  for (auto [role, colour] : {std::pair{QPalette::Window, QColor(50, 50, 50)},
                              {QPalette::WindowText, QColor(240, 240, 240)},
                              {QPalette::Button, QColor(60, 60, 60)},
                              {QPalette::ButtonText, QColor(230, 230, 230)},
                              {QPalette::Base, QColor(36, 36, 36)},
                              {QPalette::Text, QColor(220, 220, 220)}})
    dark.setColor(role, colour);
  // Disabled colours are set separately. On the dark steps, the dimmed colours of the controls
  // that follow the desktop must equal these.
  dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(127, 127, 127));
  dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 120));
  // The light palette changes only the window, window text and button text colours. Base and Text
  // keep their values from the original palette.
  QPalette light = original;
  light.setColor(QPalette::Window, QColor(239, 239, 239));
  light.setColor(QPalette::WindowText, QColor(40, 40, 40));
  light.setColor(QPalette::ButtonText, QColor(40, 40, 40));

  // Opened on the dark desktop, then the desktop turns light and dark again.
  QApplication::setPalette(dark);
  // All four dialogs are built while the desktop is dark; the (void) calls only force
  // construction.
  Splash().Show();
  (void)prefsWin();
  (void)passWin();
  (void)Message();

  // Follows: text designed in default black, which takes the desktop's colour when dark and black
  // when light. Field: text fields, black on white in every step. Link: keeps the colour it got at
  // opening.
  enum class Kind { Follows, Field, Link };
  struct Case {
    const char* what;
    std::function<desktop::RectControl*()> control;
    QPalette::ColorRole role;
    Kind kind;
  } cases[] = {
      {"about text", [] { return Splash().StaticText1(); }, QPalette::WindowText, Kind::Follows},
      {"about link", [] { return Splash().StaticText2(); }, QPalette::WindowText, Kind::Link},
      {"preferences label", [] { return prefsWin().StaticText1(); }, QPalette::WindowText, Kind::Follows},
      {"preferences password label", [] { return prefsWin().StaticText2(); }, QPalette::WindowText, Kind::Follows},
      {"preferences address field", [] { return prefsWin().EditURL(); }, QPalette::Text, Kind::Field},
      {"preferences password field", [] { return prefsWin().EditPASS(); }, QPalette::Text, Kind::Field},
      {"prompt text", [] { return passWin().StaticText1(); }, QPalette::WindowText, Kind::Follows},
      {"prompt label", [] { return passWin().StaticText2(); }, QPalette::WindowText, Kind::Follows},
      {"prompt field", [] { return passWin().editPassPass(); }, QPalette::Text, Kind::Field},
      {"prompt OK", [] { return passWin().PushButton1(); }, QPalette::ButtonText, Kind::Follows},
      {"prompt Cancel", [] { return passWin().PushButton2(); }, QPalette::ButtonText, Kind::Follows},
      {"question", [] { return Message().StaticText1(); }, QPalette::WindowText, Kind::Follows},
  };
  struct Step {
    const char* what;
    const QPalette* desktop;
    bool isDark;
  } steps[] = {{"dark at opening", &dark, true}, {"light while open", &light, false}, {"dark again", &dark, true}};
  for (const Step& step : steps) {
    QApplication::setPalette(*step.desktop);
    // Delivers the posted palette-change events before any colour is read.
    QCoreApplication::processEvents();  // the windows hear of it
    // Confirms the program agrees the desktop is dark or light before the colours are judged.
    ASSERT_EQ(desktop::Color::IsDarkMode(), step.isDark) << step.what;
    for (const Case& c : cases) {
      const QPalette shown = c.control()->Widget()->palette();
      const QColor colour = shown.color(QPalette::Active, c.role);
      if (c.kind == Kind::Follows) {
        // For example, the about text must show (240,240,240) on the dark steps, and plain black
        // on the light step, not the light palette's (40,40,40).
        EXPECT_EQ(colour, step.isDark ? step.desktop->color(QPalette::Active, c.role) : QColor(Qt::black))
            << step.what << ": " << c.what;
        // Dimmed text stays dimmed on the dark desktop.
        if (step.isDark)
          EXPECT_EQ(shown.color(QPalette::Disabled, c.role), step.desktop->color(QPalette::Disabled, c.role))
              << step.what << ": " << c.what;
      } else if (c.kind == Kind::Field) {
        EXPECT_EQ(colour, QColor(Qt::black)) << step.what << ": " << c.what;
        EXPECT_EQ(shown.color(QPalette::Active, QPalette::Base), QColor(Qt::white)) << step.what << ": " << c.what;
      } else {
        // The box opened dark, so its link keeps (0,178,238) through the light step as well.
        EXPECT_EQ(colour, QColor(0, 178, 238)) << step.what << ": " << c.what << " keeps its colour of the opening";
      }
    }
  }
}

TEST_F(DialogTest, CloseWindowClosesTheMainWindowAndQuitsWhenNothingElseIsOpen) {
  {
    class App& app = Open();
    Splash().Show();
    EXPECT_TRUE(app.ChooseMenuItem("FileClose"));
    // Waits up to 15 s, since the main window closes only once its page agrees. The about box is
    // not closed by Close Window.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !app.GetImplicitWindow(Window1::kFullClassName); }, 15000));
    EXPECT_NE(app.GetImplicitWindow(Splash::kFullClassName), nullptr) << "the about box is no document window";
    EXPECT_FALSE(app.Quitting());
    // Nothing left to close: the about box stays and nothing quits.
    EXPECT_TRUE(app.ChooseMenuItem("FileClose"));
    EXPECT_FALSE(app.Quitting());
    ReleaseApplicationObject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // A fresh application with only its main window, where closing that window ends the program.
  class App& app = Open();
  EXPECT_TRUE(app.ChooseMenuItem("FileClose"));
  // The main window closes once its page agrees; its own Close event quits.
  EXPECT_TRUE(QTest::qWaitFor([&] { return app.Quitting(); }, 15000));
  // Once quitting, no window remains.
  EXPECT_EQ(app.WindowCount(), 0);
}

TEST_F(DialogTest, HelpHandsTheShippedPageToTheBrowser) {
  class App& app = Open();
  // Set after Open, with a blank inside the path. The address handed to the browser must be a file
  // URL with the blank percent-encoded.
  desktop::Picture::SetResourceFolder("/opt/My Apps/quillon");
  EXPECT_TRUE(app.ChooseMenuItem("HelpHelp"));
  EXPECT_EQ(shown, QStringList({"file:///opt/My%20Apps/quillon/quillon.html"}));
}

TEST_F(DialogTest, BlockPopupWindowsTogglesItsMarkAndBlocksWhileChecked) {
  PageServer server;
  // A target=_blank link stacked above a button that calls window.open, each a 300 px wide block
  // 100 px high, so the clicks at y=50 and y=150 land on one each.
  server.pages["/"] = "<html><head><title>opener</title></head><body>"
                      "<a id=tab href='/tab' target='_blank' style='display:block;width:300px;height:100px'>tab</a>"
                      "<button id=pop style='display:block;width:300px;height:100px' "
                      "onclick=\"window.open('/popup','','width=300,height=200')\">pop</button></body></html>";
  server.pages["/popup"] = "<html><head><title>popup</title></head></html>";
  server.pages["/tab"] = "<html><head><title>tab</title></head></html>";
  class App& app = Open(server.Base() + "/");
  QWebEngineView* view = Window1().URL()->View();
  // Waits up to 30 s for the page to load, recognised by its title.
  ASSERT_TRUE(QTest::qWaitFor([&] { return view->title() == "opener"; }, 30000));
  desktop::MenuItem* item = ToolsBlockpopupwindows();

  const auto clickAt = [&](QPoint at) {
    // Clicks go to the focus proxy when the view has one, since that is the widget taking input
    // for the page.
    QWidget* target = view->focusProxy() ? view->focusProxy() : view;
    QTest::mouseClick(target, Qt::LeftButton, {}, at);
  };
  struct Round {
    bool blocked;
  } rounds[] = {{true}, {false}};
  for (const Round& r : rounds) {
    // Each choice toggles the menu mark and app.wblock together.
    EXPECT_TRUE(app.ChooseMenuItem("ToolsBlockpopupwindows"));
    EXPECT_EQ(item->Checked(), r.blocked);
    EXPECT_EQ(app.wblock, r.blocked);
    shown.clear();
    const int windowsBefore = app.WindowCount();
    clickAt(QPoint(50, 50));    // the target-blank link
    clickAt(QPoint(50, 150));   // the button that opens a pop-up
    if (r.blocked) {
      // Blocked: the 3 s wait must time out, with the link's address never reaching the browser
      // recorder and the window count unchanged.
      EXPECT_FALSE(QTest::qWaitFor([&] { return !shown.isEmpty() || app.WindowCount() != windowsBefore; }, 3000))
          << "a blocked link went to the browser or a blocked pop-up opened: " << shown.join(' ').toStdString();
    } else {
      // Unblocked: the target=_blank link goes to the browser, while window.open adds exactly one
      // window.
      EXPECT_TRUE(QTest::qWaitFor([&] { return shown.contains(server.Base() + "/tab"); }, 15000));
      EXPECT_TRUE(QTest::qWaitFor([&] { return app.WindowCount() == windowsBefore + 1; }, 15000));
    }
  }
}

}  // namespace
