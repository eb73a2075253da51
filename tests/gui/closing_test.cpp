// When the program ends: the main window quits when it closes as the last
// window, a window without a close handler of its own ends the program when
// it is the last to close, and no main window is built that nobody sees.
#include "gui_support.h"

#include <QFile>
#include <QTimer>

namespace {

class ClosingRuleTest : public ProgramTest {
 protected:
  QString PrefsPath(const class App& app) const {
    return prefsFolder.filePath("qlon_" + app.theApp.toLower() + ".ini");
  }
};

TEST_F(ClosingRuleTest, TheMainWindowQuitsWhenItClosesAsTheLastWindow) {
  const struct {
    const char* what;
    bool dialogOpen;
  } cases[] = {
      {"the main window alone", false},
      {"a dialog stays open", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    class App& app = Start();
    app.Preferences("R");
    class Window1& main = Window1();
    main.Show();
    QPointer<desktop::Window> dialog;
    if (c.dialogOpen) dialog = &desktop::ImplicitInstance<OtherWindow>();

    ASSERT_TRUE(CloseAndWait(main));
    EXPECT_EQ(app.Quitting(), !c.dialogOpen);
    if (dialog) {
      // The dialog has no close handler of its own: as the last window it
      // ends the program too.
      dialog->Close();
      EXPECT_TRUE(QTest::qWaitFor([&] { return app.Quitting(); }, 5000))
          << "the last window closed and the program goes on";
    }
    ReleaseApplicationObject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// The user closes the main window while the open handler still runs (the
// update check waits for a slow server) and keeps the about box open.
class ClosedWhileOpeningApp : public App {
 public:
  bool mainWindowAfterOpener = false;
  int windowsAfterOpener = -1;
  bool gaveUp = false;
  void Event_Open() override {
    App::Event_Open();
    desktop::ImplicitInstance<OtherWindow>().Show();
    EXPECT_TRUE(CloseAndWait(Window1()));
    QTimer::singleShot(0, this, [this] {
      mainWindowAfterOpener = GetImplicitWindow(Window1::kFullClassName) != nullptr;
      windowsAfterOpener = WindowCount();
      if (desktop::Window* about = GetImplicitWindow(OtherWindow::kFullClassName)) about->Close();
    });
    // Should the program go on, the test ends it and fails.
    QTimer::singleShot(10000, this, [this] {
      if (Quitting()) return;
      gaveUp = true;
      Quit();
    });
  }
};

TEST_F(ClosingRuleTest, AMainWindowClosedWhileOpeningIsNotBuiltAgainAndTheLastWindowEndsTheProgram) {
  ProjectStartup([] { return new ClosedWhileOpeningApp; });
  auto& app = static_cast<ClosedWhileOpeningApp&>(App());

  EXPECT_EQ(app.Run(DefaultWindowOpener), 0);

  EXPECT_FALSE(app.mainWindowAfterOpener) << "an unseen main window was built";
  EXPECT_EQ(app.windowsAfterOpener, 1);
  EXPECT_FALSE(app.gaveUp) << "closing the last visible window did not end the program";
  QFile prefs(PrefsPath(app));
  ASSERT_TRUE(prefs.open(QIODevice::ReadOnly)) << "the close handler did not write the preferences";
  EXPECT_EQ(prefs.readAll(), "# Quillon prefs\nwin:0:45:960:640\n");
}

// An open handler that opens no window of its own.
class NoWindowApp : public App {
 public:
  bool mainWindowShown = false;
  void Event_Open() override {
    theApp = QStringLiteral("QuillonTest");
    theURL = theApp;
    Preferences("R");
    QTimer::singleShot(0, this, [this] {
      desktop::Window* main = GetImplicitWindow(Window1::kFullClassName);
      mainWindowShown = main && main->Visible();
      if (main) main->Close();
      QTimer::singleShot(10000, this, [this] { Quit(); });
    });
  }
};

TEST_F(ClosingRuleTest, TheDefaultWindowOpenerShowsWhatItBuilds) {
  ProjectStartup([] { return new NoWindowApp; });
  auto& app = static_cast<NoWindowApp&>(App());
  EXPECT_EQ(app.Run(DefaultWindowOpener), 0);
  EXPECT_TRUE(app.mainWindowShown);
}


// The last window closes inside a handler that then opens another, or shows
// a message box first: the program goes on with the new window, and ends
// when the handler returns with none.
TEST_F(ClosingRuleTest, TheLastWindowEndsTheProgramOnlyWhenNoneIsLeftOnceItsHandlerReturns) {
  const struct {
    const char* what;
    bool boxFirst;    // a message box is answered before the handler goes on
    bool openAnother; // the handler then opens another window
  } cases[] = {
      {"closed, nothing opened", false, false},
      {"closed, another window opened", false, true},
      {"closed, a box answered, another window opened", true, true},
      {"closed, a box answered, nothing opened", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    class App& app = Start();
    auto& dialog = desktop::ImplicitInstance<OtherWindow>();
    bool quittingInBox = false;
    QTimer::singleShot(0, &app, [&] {
      dialog.Close();
      if (c.boxFirst) {
        // A box's own loop, nested in the handler.
        QEventLoop box;
        QTimer::singleShot(200, &box, &QEventLoop::quit);
        box.exec();
        quittingInBox = app.Quitting();
      }
      if (c.openAnother) Window1().Show();
    });
    QTest::qWait(500);
    EXPECT_FALSE(quittingInBox) << "the box's loop counted as the handler's return";
    EXPECT_EQ(app.Quitting(), !c.openAnother);
    if (c.openAnother) {
      desktop::Window* main = app.GetImplicitWindow(Window1::kFullClassName);
      ASSERT_NE(main, nullptr);
      EXPECT_TRUE(main->Visible());
    }
    ReleaseApplicationObject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace
