// The real executable under Xvfb: start-up, the page, the window's geometry
// and the preferences file it keeps.
#include "e2e_support.h"

#include <functional>

namespace e2e {
namespace {

// A copy named after a host and port browses that address: window titled with
// the name, the page drawn below the menu bar, a private preferences file
// with the default geometry, a clean quit when the window is closed.
TEST_F(EndToEnd, FirstStartShowsTheSiteNamedByTheExecutableAndSavesDefaults) {
  const QString app = AppName("127.0.0.1");
  const auto [run, w] = StartShown(app);
  ASSERT_NE(w, 0UL);

  // Default geometry: frame at 0,45 and a 960x640 content area below the bar.
  const auto g = x_->GeometryOf(w);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->x, 0);
  EXPECT_EQ(g->y, 45);
  EXPECT_EQ(g->width, 960);
  const int menuBar = g->height - 640;
  ASSERT_GE(menuBar, kMinMenuBar) << "window height " << g->height;
  ASSERT_LE(menuBar, kMaxMenuBar) << "window height " << g->height;
  ExpectMenuBarAbovePage(w, menuBar);
  EXPECT_TRUE(server_.Received(QStringLiteral("GET"), QStringLiteral("/")))
      << qPrintable(server_.Requests().join(QLatin1Char('\n')));
  // The page's own title does not replace the address.
  EXPECT_EQ(x_->Title(w), app);

  const QString prefs = PrefsFile(app);
  ASSERT_TRUE(QFileInfo::exists(prefs)) << qPrintable(prefs);
  EXPECT_EQ(ReadLines(prefs).value(0), kHeader);
  EXPECT_EQ(FileMode(prefs), 0600u);

  x_->RequestClose(w);
  ExpectCleanExit(run);
  EXPECT_EQ(ReadLines(prefs), QStringList({kHeader, QStringLiteral("win:0:45:960:640")}));
  EXPECT_EQ(FileMode(prefs), 0600u);
}

// The page's right and bottom edges lie inside the window, at open and after
// the window system resizes it: a page that marks its own right and bottom
// edges shows both markers at the window's edges.
TEST_F(EndToEnd, ThePagesRightAndBottomEdgesAreInsideTheWindow) {
  constexpr Rgb kEdge{0xc8, 0x10, 0x2e};
  server_.SetPage(
      "<!DOCTYPE html><html><head><title>Edges</title><style>"
      "html,body{margin:0;height:100%;background:#2e8b57;overflow:hidden}"
      ".e{position:fixed;background:#c8102e}</style></head><body>"
      "<div class=e style=\"right:0;top:0;bottom:0;width:12px\"></div>"
      "<div class=e style=\"left:0;right:0;bottom:0;height:12px\"></div></body></html>");
  const QString app = AppName("127.0.0.1");
  const auto [run, w] = StartShown(app, Page::NotAwaited);
  ASSERT_NE(w, 0UL);

  const auto expectEdges = [&](const char* when) {
    const auto g = x_->GeometryOf(w);
    ASSERT_TRUE(g);
    const int menuBar = g->height - 640 > 0 && g->height - 640 <= kMaxMenuBar ? g->height - 640 : kMaxMenuBar;
    double right = 0, bottom = 0;
    WaitUntil(
        [&] {
          const auto now = x_->GeometryOf(w);
          if (!now) return false;
          right = ColourShare(*x_, {now->x + now->width - 10, now->y + menuBar + 20, 8, now->height - menuBar - 40},
                              kEdge, 2, 16);
          bottom = ColourShare(*x_, {now->x + 20, now->y + now->height - 10, now->width - 40, 8}, kEdge, 16, 2);
          return right >= 0.95 && bottom >= 0.95;
        },
        kStartTimeoutMs);
    EXPECT_GE(right, 0.95) << when << ": the page's right edge is not at the window's right edge";
    EXPECT_GE(bottom, 0.95) << when << ": the page's bottom edge is not at the window's bottom edge";
  };
  expectEdges("at open");
  x_->Configure(w, std::nullopt, QSize(700, 500));
  expectEdges("after a resize");
  x_->RequestClose(w);
  ExpectCleanExit(run);
}

// The size the user gives the window (by dragging an edge) is saved at quit.
TEST_F(EndToEnd, WindowResizedByTheUserIsSavedAtQuit) {
  EXPECT_EQ(SavedAfterWindowSystemChange(AppName("127.0.0.1"), std::nullopt, QSize(1100, 800)),
            QStringList({kHeader, QStringLiteral("win:0:45:1100:800")}));
}

// The main window records its geometry when it is moved or resized: a move
// alone is saved, and so is a move that comes with a resize (a drag of the
// top-left corner).
TEST_F(EndToEnd, AMoveIsSavedAloneOrWithAResize) {
  struct Case {
    const char* what;
    std::optional<QSize> content;
    const char* saved;
  };
  const Case cases[] = {
      {"moved only", std::nullopt, "win:150:100:960:640"},
      {"moved and resized at once", QSize(1000, 700), "win:150:100:1000:700"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SavedAfterWindowSystemChange(AppName("127.0.0.1"), QPoint(150, 100), c.content),
              QStringList({kHeader, QString::fromLatin1(c.saved)}));
  }
}

// A stored address and geometry are used as they are, and written back
// unchanged together with the lines the program does not know.
TEST_F(EndToEnd, StoredAddressAndGeometryAreUsedAndKeptExactly) {
  // Capitals in the name: the file is found under the lower-cased name and
  // the address line's key matches whatever its case.
  const QString app = QStringLiteral("SeaGreen Site");
  const QString address = QStringLiteral("http://127.0.0.1:%1/Some/Page?Q=1").arg(server_.Port());
  const QStringList stored = {
      kHeader,
      QStringLiteral("# kept as it is"),
      address + QStringLiteral("\t") + app + QStringLiteral(";"),
      QStringLiteral("http://127.0.0.1:1/\tOther Site;"),
      QStringLiteral("win:100:120:700:500"),
  };
  const QString prefs = PrefsFile(app);
  ASSERT_TRUE(WriteText(prefs, (stored.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()));
  ASSERT_TRUE(QFile::setPermissions(prefs, QFileDevice::ReadOwner | QFileDevice::WriteOwner));

  const auto [run, w] = StartShown(app, Page::Expected, address);
  ASSERT_NE(w, 0UL);

  const auto g = x_->GeometryOf(w);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->x, 100);
  EXPECT_EQ(g->y, 120);
  EXPECT_EQ(g->width, 700);
  const int menuBar = g->height - 500;
  ASSERT_GE(menuBar, kMinMenuBar) << "window height " << g->height;
  ASSERT_LE(menuBar, kMaxMenuBar) << "window height " << g->height;
  ExpectMenuBarAbovePage(w, menuBar);
  // The path and query reach the server with their letter case.
  EXPECT_TRUE(server_.Received(QStringLiteral("GET"), QStringLiteral("/Some/Page?Q=1")))
      << qPrintable(server_.Requests().join(QLatin1Char('\n')));
  EXPECT_EQ(x_->Title(w), address);

  x_->RequestClose(w);
  ExpectCleanExit(run);
  EXPECT_EQ(ReadLines(prefs), stored);
}

// Under a window manager on a laptop's screen: a stored geometry that does
// not fit, frame and menu bar included, opens wholly on the screen, moved
// first and made smaller only where moving is not enough, so that the page's
// bottom is in sight; one that fits opens exactly as stored. What is written
// at quit is the window as it was shown.
TEST_F(EndToEnd, AStoredWindowThatDoesNotFitTheScreenOpensWhollyOnIt) {
  const QSize screen(1280, 600);
  ASSERT_TRUE(UsePrivateDisplay(screen, true)) << "no display with a window manager";
  constexpr Rgb kEdge{0xc8, 0x10, 0x2e};
  server_.SetPage(
      "<!DOCTYPE html><html><head><title>Edges</title><style>"
      "html,body{margin:0;height:100%;background:#2e8b57;overflow:hidden}"
      "div{position:fixed;left:0;right:0;bottom:0;height:12px;background:#c8102e}"
      "</style></head><body><div></div></body></html>");
  const QString app = AppName("127.0.0.1");
  const QString prefs = PrefsFile(app);

  // The window as the window system shows it: its client (menu bar and
  // content) and the frame around it.
  struct Seen {
    Geometry client;
    QMargins frame;
    QRect Outer() const {
      return QRect(client.x, client.y, client.width, client.height).marginsAdded(frame);
    }
  };
  const auto seen = [&](::Window w) -> std::optional<Seen> {
    const auto g = x_->GeometryOf(w);
    const auto frame = x_->FrameExtents(w);
    if (!g || !frame) return std::nullopt;
    return Seen{*g, *frame};
  };

  // Runs the program with `stored` as its geometry line and returns the line
  // written at quit; `check` looks at the window once its placement is done.
  const auto run = [&](const QString& stored, const std::function<void(::Window, const Seen&)>& check) {
    if (!stored.isEmpty()) EXPECT_TRUE(WriteText(prefs, (kHeader + "\n" + stored + "\n").toUtf8()));
    const auto [process, w] = StartShown(app, Page::NotAwaited);
    if (!w) return QString();
    // Placed once the window manager has framed the window; then it stays.
    std::optional<Seen> now;
    QRect last;
    int steady = 0;
    WaitUntil(
        [&] {
          now = seen(w);
          if (!now || now->frame.isNull()) return false;
          steady = now->Outer() == last ? steady + 1 : 0;
          last = now->Outer();
          return steady >= 25;
        },
        kStartTimeoutMs);
    EXPECT_TRUE(now && !now->frame.isNull()) << "the window manager did not frame the window";
    if (now) check(w, *now);
    x_->RequestClose(w);
    ExpectCleanExit(process);
    const QStringList lines = ReadLines(prefs);
    return lines.size() == 2 ? lines[1] : lines.join(QLatin1Char('|'));
  };

  // The page's last lines are in sight when its bottom edge shows at the
  // bottom of the window.
  const auto expectPageBottomInSight = [&](::Window w) {
    double bottom = 0;
    WaitUntil(
        [&] {
          const auto g = x_->GeometryOf(w);
          if (!g) return false;
          bottom = ColourShare(*x_, {g->x + 20, g->y + g->height - 10, g->width - 40, 8}, kEdge, 16, 2);
          return bottom >= 0.95;
        },
        kStartTimeoutMs);
    EXPECT_GE(bottom, 0.95) << "the page's bottom edge is not in sight";
  };

  // A geometry that fits, and with it the menu bar's height.
  int bar = 0;
  QMargins frame;
  EXPECT_EQ(run(QStringLiteral("win:10:60:800:400"),
                [&](::Window w, const Seen& s) {
                  frame = s.frame;
                  bar = s.client.height - 400;
                  EXPECT_EQ(QRect(s.client.x - s.frame.left(), s.client.y - s.frame.top(), s.client.width,
                                  s.client.height - bar),
                            QRect(10, 60, 800, 400))
                      << "frame position and content size are not as stored";
                  EXPECT_GE(bar, kMinMenuBar);
                  EXPECT_LE(bar, kMaxMenuBar);
                  expectPageBottomInSight(w);
                }),
            QStringLiteral("win:10:60:800:400"));
  ASSERT_FALSE(frame.isNull());
  ASSERT_GT(bar, 0);
  const int across = frame.left() + frame.right();
  const int down = frame.top() + frame.bottom() + bar;

  // The user maximises the window and closes it: its maximised size is
  // stored. (Its position is what the toolkit reports for a maximised
  // window, 0 or -1; read back, the lower limits make it 0 and 45.)
  QFile::remove(prefs);
  const QString maximised = run({}, [&](::Window w, const Seen&) {
    ASSERT_TRUE(x_->MayMaximize(w));
    x_->Maximize(w);
    EXPECT_TRUE(WaitUntil(
        [&] {
          const auto g = x_->GeometryOf(w);
          return g && g->width == screen.width();
        },
        10000))
        << "the window was not maximised";
    WaitUntil([] { return false; }, 1000);
  });
  const QStringList parts = maximised.split(QLatin1Char(':'));
  ASSERT_EQ(parts.size(), 5) << qPrintable(maximised);
  EXPECT_EQ(parts[3], QString::number(screen.width())) << qPrintable(maximised);
  EXPECT_GT(parts[4].toInt() + down, screen.height()) << qPrintable(maximised) << ": fits unmaximised";

  struct Case {
    const char* what;
    QString stored;
    QRect shown;  // frame position and content size
  } cases[] = {
      {"maximised the last time", maximised,
       QRect(0, 0, screen.width() - across, screen.height() - down)},
      // Moved left as far as its width needs, and up; only its height is cut.
      {"last used on a larger screen", QStringLiteral("win:100:200:1200:900"),
       QRect(screen.width() - 1200 - across, 0, 1200, screen.height() - down)},
      {"partly below the screen", QStringLiteral("win:10:300:800:400"),
       QRect(10, screen.height() - 400 - down, 800, 400)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString written = run(c.stored, [&](::Window w, const Seen& s) {
      EXPECT_TRUE(QRect(QPoint(0, 0), screen).contains(s.Outer()))
          << "the frame is not wholly on the screen: " << ::testing::PrintToString(s.Outer());
      EXPECT_EQ(QRect(s.client.x - s.frame.left(), s.client.y - s.frame.top(), s.client.width,
                      s.client.height - bar),
                c.shown);
      expectPageBottomInSight(w);
    });
    EXPECT_EQ(written, QStringLiteral("win:%1:%2:%3:%4")
                           .arg(c.shown.x())
                           .arg(c.shown.y())
                           .arg(c.shown.width())
                           .arg(c.shown.height()));
  }
}

// SIGTERM (logout, a service manager) quits like closing the window: the
// preferences file is written and the exit is clean.
TEST_F(EndToEnd, TerminationSignalQuitsCleanlyAndSavesPreferences) {
  const QString app = AppName("127.0.0.1");
  const auto [run, w] = StartShown(app, Page::NotAwaited);
  ASSERT_NE(w, 0UL);
  // The first start already created the file holding only the header.
  const QString prefs = PrefsFile(app);
  ASSERT_EQ(ReadLines(prefs), QStringList({kHeader}));

  run->terminate();
  ExpectCleanExit(run);
  EXPECT_EQ(ReadLines(prefs), QStringList({kHeader, QStringLiteral("win:0:45:960:640")}));
}

// Two copies under different names run side by side with the same config
// folder: each reads and writes only its own preferences file.
TEST_F(EndToEnd, CopiesUnderDifferentNamesKeepSeparatePreferences) {
  const QString first = AppName("127.0.0.1");
  const QString second = AppName("localhost");
  const QString secondPrefs = PrefsFile(second);
  // Beside the first window, so that both can be seen whichever is on top.
  ASSERT_TRUE(WriteText(secondPrefs, (kHeader + QStringLiteral("\nwin:980:200:280:300\n")).toUtf8()));

  QProcess* runFirst = Start(first);
  QProcess* runSecond = Start(second);
  ASSERT_TRUE(runFirst && runSecond);
  const ::Window wFirst = WaitForWindow(runFirst, first);
  const ::Window wSecond = WaitForWindow(runSecond, second);
  ASSERT_TRUE(wFirst && wSecond);

  EXPECT_GE(WaitForPage(wFirst, kMaxMenuBar), 0.95) << "the first copy's page is not drawn";
  EXPECT_GE(WaitForPage(wSecond, kMaxMenuBar), 0.95) << "the second copy's page is not drawn";

  const auto gFirst = x_->GeometryOf(wFirst);
  const auto gSecond = x_->GeometryOf(wSecond);
  ASSERT_TRUE(gFirst && gSecond);
  EXPECT_EQ(QList<int>({gFirst->x, gFirst->y, gFirst->width, gFirst->height - 640}),
            QList<int>({0, 45, 960, gSecond->height - 300}))
      << "the first copy does not have the default geometry (content 960x640)";
  EXPECT_EQ(QList<int>({gSecond->x, gSecond->y, gSecond->width}), QList<int>({980, 200, 280}))
      << "the second copy does not have its own stored geometry";

  x_->RequestClose(wFirst);
  x_->RequestClose(wSecond);
  ExpectCleanExit(runFirst);
  ExpectCleanExit(runSecond);
  EXPECT_EQ(ReadLines(PrefsFile(first)), QStringList({kHeader, QStringLiteral("win:0:45:960:640")}));
  EXPECT_EQ(ReadLines(secondPrefs), QStringList({kHeader, QStringLiteral("win:980:200:280:300")}));
}

}  // namespace
}  // namespace e2e
