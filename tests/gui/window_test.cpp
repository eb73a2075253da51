#include "gui_support.h"

#include "desktop/HTMLViewer.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <functional>

namespace {

bool WaitForLoad(QWebEngineView* view, const QString& title) {
  return QTest::qWaitFor([&] { return view->title() == title; }, 30000);
}

TEST_F(ProgramTest, MainWindowIsOneInstanceBuiltHiddenAndFreshAfterClose) {
  class App& app = Start();
  app.Preferences("R");

  class Window1& first = Window1();
  EXPECT_EQ(&Window1(), &first);
  EXPECT_EQ(&Window1(), &first);
  EXPECT_EQ(app.WindowCount(), 1);
  EXPECT_FALSE(first.Visible()) << "built hidden; the open handler shows it";
  EXPECT_EQ(first.Type(), 0);
  EXPECT_EQ(first.MenuBar(), app.MenuBar());

  first.Show();
  EXPECT_TRUE(first.Visible());
  // Values set at run time belong to this window alone (its position and
  // size go to the application object, and come back from there).
  first.SetTitle(QStringLiteral("changed at run time"));
  first.URL()->LoadURL(QStringLiteral("http://127.0.0.1:1/elsewhere"));
  // Another window keeps the application running when the main one closes.
  auto& other = desktop::ImplicitInstance<OtherWindow>();
  QPointer<class Window1> closed = &first;
  ASSERT_TRUE(CloseAndWait(first));
  EXPECT_EQ(app.WindowCount(), 1);
  EXPECT_FALSE(app.Quitting());

  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(closed.isNull()) << "a closed window lives on";
  class Window1& second = Window1();
  EXPECT_EQ(second.Title(), app.theURL) << "the web view's open handler names the window after the address";
  EXPECT_EQ(second.URL()->RequestedAddress(), app.theURL) << "a closed window keeps nothing";
  EXPECT_FALSE(second.Visible()) << "built hidden again";
  EXPECT_EQ(app.WindowCount(), 2);
  ASSERT_TRUE(CloseAndWait(second));
  EXPECT_FALSE(app.Quitting());
  other.Close();
  EXPECT_TRUE(QTest::qWaitFor([&] { return app.Quitting(); }, 5000)) << "the last window closed";
}

TEST_F(ProgramTest, ShowModalRunsTheEventLoopUntilTheWindowCloses) {
  class App& app = Start();
  (void)Window1();
  auto& dialog = desktop::ImplicitInstance<OtherWindow>();
  bool ranMeanwhile = false;
  QTimer::singleShot(0, &app, [&] {
    ranMeanwhile = true;
    EXPECT_TRUE(dialog.IsModal());
    dialog.Close();
  });
  dialog.ShowModal();
  EXPECT_TRUE(ranMeanwhile);
  EXPECT_EQ(app.GetImplicitWindow(OtherWindow::kFullClassName), nullptr) << "gone after close";

  // Once the application quits, a modal window no longer holds its caller:
  // it is not made modal and no event loop runs. (Should one run, the timer
  // closes the window so that the test fails instead of hanging.)
  app.Quit();
  auto& late = desktop::ImplicitInstance<OtherWindow>();
  bool loopRan = false;
  QTimer::singleShot(0, &app, [&] { loopRan = true; });
  QTimer::singleShot(3000, &late, [&late] { late.Close(); });
  bool modalMeanwhile = false;
  QTimer::singleShot(0, &app, [&] { modalMeanwhile = late.IsModal(); });
  late.ShowModal();
  EXPECT_FALSE(loopRan) << "a modal display ran the event loop after quit";
  EXPECT_FALSE(modalMeanwhile);
  EXPECT_FALSE(late.IsModal()) << "the window was left modal";
}

TEST_F(ProgramTest, GeometryIsAppliedOnOpenAndRecordedOnlyAfterwards) {
  class App& app = Start();
  app.wincoords = {10, 60, 800, 600};

  class Window1& window = Window1();
  EXPECT_EQ(window.Left(), 10);
  EXPECT_EQ(window.Top(), 60);
  EXPECT_EQ(window.Width(), 800);
  EXPECT_EQ(window.Height(), 600);
  EXPECT_TRUE(app.wopen);
  EXPECT_EQ(app.wincoords, QVector<qint64>({10, 60, 800, 600}));

  window.Show();
  window.SetWidth(900);
  window.SetHeight(500);
  QCoreApplication::processEvents();
  EXPECT_EQ(app.wincoords, QVector<qint64>({10, 60, 900, 500}));

  // A move alone records all four values, as a resize does.
  window.SetLeft(40);
  QCoreApplication::processEvents();
  EXPECT_EQ(app.wincoords, QVector<qint64>({40, 60, 900, 500}));
  window.SetWidth(700);
  QCoreApplication::processEvents();
  EXPECT_EQ(app.wincoords, QVector<qint64>({40, 60, 700, 500}));

  // Read back through the same units: no drift.
  EXPECT_EQ(window.Height(), 500);
}

// A hidden window gets no resize events, so the build above cannot tell
// whether recording starts before or after the values are applied. Here the
// window is on the screen while it opens: each applied value resizes it at
// once, and a recording switched on too early would overwrite the entries
// still to be applied with the window's sizes of the moment.
TEST_F(ProgramTest, ResizesCausedByTheRestoreRecordNothing) {
  class App& app = Start();
  app.wincoords = {10, 60, 800, 600};

  auto* window = new class Window1;
  window->show();
  QCoreApplication::processEvents();
  int resizes = 0;
  struct Counter : QObject {
    int* count;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Resize) ++*count;
      return false;
    }
  } counter;
  counter.count = &resizes;
  window->installEventFilter(&counter);
  window->Constructor();
  window->removeEventFilter(&counter);

  ASSERT_GT(resizes, 0) << "the restore did not resize the shown window; the test shows nothing";
  EXPECT_EQ(window->Width(), 800);
  EXPECT_EQ(window->Height(), 600);
  EXPECT_EQ(app.wincoords, QVector<qint64>({10, 60, 800, 600}));
  EXPECT_TRUE(app.wopen);
}

TEST_F(ProgramTest, WithoutFourValuesTheDesignSizeStaysAndRecordingStillStarts) {
  class App& app = Start();
  const QVector<qint64> cases[] = {{}, {10, 60, 800}};
  for (const QVector<qint64>& stored : cases) {
    app.wincoords = stored;
    app.wopen = false;
    class Window1& window = Window1();
    EXPECT_EQ(window.Width(), 960) << stored.size() << " values";
    EXPECT_EQ(window.Height(), 640) << stored.size() << " values";
    EXPECT_TRUE(app.wopen) << stored.size() << " values";
    window.Show();
    window.SetWidth(700);
    QCoreApplication::processEvents();
    EXPECT_EQ(app.wincoords, QVector<qint64>({window.Left(), window.Top(), 700, 640}))
        << stored.size() << " values: the resize is recorded in full";
    window.Discard();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Entries after the fourth are neither applied nor touched by recording.
TEST_F(ProgramTest, AFifthValueIsKeptAsItIs) {
  class App& app = Start();
  app.wincoords = {10, 60, 800, 600, 77};
  class Window1& window = Window1();
  EXPECT_EQ(window.Left(), 10);
  EXPECT_EQ(window.Top(), 60);
  EXPECT_EQ(window.Width(), 800);
  EXPECT_EQ(window.Height(), 600);
  window.Show();
  window.SetWidth(700);
  QCoreApplication::processEvents();
  EXPECT_EQ(app.wincoords, QVector<qint64>({10, 60, 700, 600, 77}));
}

TEST_F(ProgramTest, PlacementKeepsTheTitleBarOnAScreen) {
  class App& app = Start();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  struct Case {
    QVector<qint64> stored;
    bool keepsPosition;
  } cases[] = {
      {{100, 100, 800, 600}, true},
      {{-4000, 45, 800, 600}, false},        // a monitor since removed
      {{100, 5000, 800, 600}, false},
  };
  for (const Case& c : cases) {
    app.wincoords = c.stored;
    class Window1& window = Window1();
    window.Show();
    QCoreApplication::processEvents();
    const QRect frame(window.Left(), window.Top(), window.Width(), window.Height());
    EXPECT_TRUE(screen.intersects(QRect(frame.topLeft(), QSize(frame.width(), 30)))) << c.stored[0];
    if (c.keepsPosition) {
      EXPECT_EQ(window.Left(), c.stored[0]);
      EXPECT_EQ(window.Top(), c.stored[1]);
    }
    EXPECT_LE(window.Width(), screen.width());
    EXPECT_LE(window.Height(), screen.height());
    ASSERT_TRUE(CloseAndWait(window));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// A stored window that does not lie on the screens, with its frame and menu
// bar, is moved onto the screen it opens on, and made smaller only where
// moving is not enough; what the application records is the window as shown.
TEST_F(ProgramTest, AWindowThatDoesNotFitIsMovedOntoItsScreenThenMadeSmaller) {
  class App& app = Start();
  const QList<QScreen*> screens = QGuiApplication::screens();
  ASSERT_EQ(screens.size(), 2);
  const QRect first = screens[0]->availableGeometry();
  const QRect second = screens[1]->availableGeometry();
  ASSERT_EQ(first.topRight() + QPoint(1, 0), second.topLeft()) << "the test expects two screens side by side";

  // What the window has around its content across and down (its frame, as
  // thick as the screen's scale makes it, and its menu bar) is taken from
  // the window shown.
  using Shown = std::function<QVector<qint64>(int across, int down)>;
  struct Case {
    const char* what;
    QVector<qint64> stored;
    Shown shown;
  } cases[] = {
      {"fits", {100, 100, 800, 600}, [](int, int) { return QVector<qint64>{100, 100, 800, 600}; }},
      {"across two screens side by side",
       {1500, 100, 800, 300},
       [](int, int) { return QVector<qint64>{1500, 100, 800, 300}; }},
      {"partly below the screen",
       {100, 700, 800, 600},
       [&](int, int down) { return QVector<qint64>{100, first.bottom() + 1 - 600 - down, 800, 600}; }},
      {"partly beyond the second screen's bottom right corner",
       {2700, 300, 400, 300},
       [&](int across, int down) {
         return QVector<qint64>{second.right() + 1 - 400 - across, second.bottom() + 1 - 300 - down, 400, 300};
       }},
      {"higher than the screen",
       {100, 200, 1200, 1500},
       [&](int, int down) { return QVector<qint64>{100, 0, 1200, first.height() - down}; }},
      {"larger than the screen",
       {0, 45, 5000, 5000},
       [&](int across, int down) {
         return QVector<qint64>{0, 0, first.width() - across, first.height() - down};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app.wincoords = c.stored;
    class Window1& window = Window1();
    window.Show();
    QCoreApplication::processEvents();
    const QMargins frame = window.windowHandle()->frameMargins();
    ASSERT_FALSE(frame.isNull()) << "the platform draws no frame; the test shows less than it should";
    const int across = frame.left() + frame.right();
    const int down = frame.top() + frame.bottom() + window.height() - int(window.Height());
    const QVector<qint64> shown = c.shown(across, down);
    EXPECT_EQ(QVector<qint64>({window.Left(), window.Top(), window.Width(), window.Height()}), shown);
    EXPECT_EQ(window.frameGeometry(),
              QRect(int(shown[0]), int(shown[1]), int(shown[2]) + across, int(shown[3]) + down));
    EXPECT_EQ(app.wincoords, shown) << "the recorded geometry is not the window as shown";
    ASSERT_TRUE(CloseAndWait(window));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(ProgramTest, ToonURLSetsTheTitleAndLoadsThePage) {
  PageServer server;
  server.pages["/Page"] = "<html><head><title>loaded</title></head><body>quill-page</body></html>";
  class App& app = Start();

  // The bare application name is the default address, passed unchanged.
  class Window1& window = Window1();
  EXPECT_EQ(window.Title(), "QuillonTest");
  EXPECT_EQ(window.URL()->RequestedAddress(), "QuillonTest");

  app.theURL = server.Base() + "/Page";
  app.toonURL();
  EXPECT_EQ(window.Title(), app.theURL);
  ASSERT_TRUE(WaitForLoad(window.URL()->View(), "loaded"));
  EXPECT_TRUE(server.requests.contains("/Page"));
  // Page titles never reach the window title.
  EXPECT_EQ(window.Title(), app.theURL);
}

TEST_F(ProgramTest, ToonURLShowsAMainWindowBuiltForIt) {
  class App& app = Start();
  auto& other = desktop::ImplicitInstance<OtherWindow>();
  (void)other;
  app.theURL = "about:blank";
  app.toonURL();
  EXPECT_TRUE(Window1().Visible()) << "a main window nobody can see would leave the application without a way out";
  EXPECT_EQ(Window1().Title(), "about:blank");
}

TEST_F(ProgramTest, AddressesAreReadAsAnAddressBarReadsThem) {
  const struct {
    const char* address;
    const char* url;
  } cases[] = {
      {"", "about:blank"},
      {"mail.example.org", "http://mail.example.org"},
      {"127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"https://example.org/A/b?Q=1", "https://example.org/A/b?Q=1"},
      {"/tmp/page.html", "file:///tmp/page.html"},
      {"file:///tmp/page.html", "file:///tmp/page.html"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(desktop::HTMLViewer::AddressToUrl(c.address).toString().toStdString(), c.url) << c.address;
}

TEST_F(ProgramTest, EditCommandsActOnThePageWhileTheViewHasTheFocus) {
  PageServer server;
  server.pages["/"] = "<html><head><title>edit</title></head><body>quill-copy-text</body></html>";
  class App& app = Start();
  app.theURL = server.Base() + "/";
  class Window1& window = Window1();
  window.Show();
  ASSERT_TRUE(WaitForLoad(window.URL()->View(), "edit"));
  ASSERT_TRUE(FocusWebView(window));

  QGuiApplication::clipboard()->clear();
  EXPECT_TRUE(app.ChooseMenuItem("EditSelectAll"));
  EXPECT_TRUE(app.ChooseMenuItem("EditCopy"));
  EXPECT_TRUE(QTest::qWaitFor(
      [] { return QGuiApplication::clipboard()->text().contains("quill-copy-text"); }, 10000));
  // Delete does nothing and reports the item as not handled; Undo has no
  // handler at all.
  EXPECT_FALSE(app.ChooseMenuItem("EditClear"));
  EXPECT_FALSE(app.ChooseMenuItem("EditUndo"));
}

TEST_F(ProgramTest, SiteDataIsKeptPerApplicationName) {
  Start();
  QWebEngineProfile* profile = desktop::HTMLViewer::SiteProfile();
  EXPECT_FALSE(profile->isOffTheRecord());
  EXPECT_EQ(profile->storageName(), "quillontest");
  EXPECT_EQ(profile->persistentCookiesPolicy(), QWebEngineProfile::ForcePersistentCookies);
  App().theApp = "Mail.Example.org";
  QWebEngineProfile* other = desktop::HTMLViewer::SiteProfile();
  EXPECT_NE(other, profile);
  EXPECT_EQ(other->storageName(), "mail.example.org");
  EXPECT_NE(other->persistentStoragePath(), profile->persistentStoragePath());
  // Names that are not plain file names still get a folder of their own.
  for (const char* name : {"..", "a/b", "C:\\Tools\\Quillon", ""}) {
    const QString storage = desktop::HTMLViewer::StorageName(name);
    EXPECT_FALSE(storage.contains('/') || storage.contains('\\') || storage == "." || storage == ".." ||
                 storage.isEmpty())
        << name;
  }
}

}  // namespace
