// Controls anchored to a window's edges keep the distances they were
// designed with: the main window's web view fills the content area exactly,
// as the page itself reports it, and a dialog's controls stay where their
// coordinates put them.
#include "gui_support.h"

#include "desktop/Controls.h"
#include "desktop/HTMLViewer.h"

#include <QScreen>
#include <QWebEnginePage>
#include <QWindow>
#include <QWebEngineView>

namespace {

bool WaitForTitle(QWebEngineView* view, const QString& title) {
  return QTest::qWaitFor([&] { return view->title() == title; }, 30000);
}

// The page's viewport as the page reports it, once it matches `expected`
// (the engine hears of a resize a moment after the widget); the last value
// read when it never does.
QSize PageViewport(QWebEngineView* view, QSize expected) {
  QSize reported;
  (void)QTest::qWaitFor(
      [&] {
        bool answered = false;
        view->page()->runJavaScript(QStringLiteral("[innerWidth, innerHeight]"), [&](const QVariant& value) {
          const QVariantList pair = value.toList();
          if (pair.size() == 2) reported = QSize(pair[0].toInt(), pair[1].toInt());
          answered = true;
        });
        (void)QTest::qWaitFor([&] { return answered; }, 5000);
        return reported == expected;
      },
      10000);
  return reported;
}

TEST_F(ProgramTest, TheWebViewFillsTheContentAreaAtOpenAfterResizeAndAtScreenSize) {
  PageServer server;
  server.pages["/"] = "<!DOCTYPE html><html><head><title>viewport</title></head>"
                      "<body style=\"margin:0\"></body></html>";
  class App& app = Start();
  app.theURL = server.Base() + "/";
  app.wincoords = {100, 100, 960, 640};
  class Window1& window = Window1();
  window.Show();
  QWebEngineView* view = window.URL()->View();
  ASSERT_TRUE(WaitForTitle(view, "viewport"));

  const auto expectFilled = [&](const char* when) {
    const QSize content(int(window.Width()), int(window.Height()));
    EXPECT_EQ(window.Content()->size(), content) << when;
    EXPECT_EQ(view->geometry(), QRect(QPoint(0, 0), content)) << when;
    EXPECT_EQ(PageViewport(view, content), content) << when << ": the page's right or bottom lies outside the window";
  };
  expectFilled("at open");

  window.SetWidth(700);
  window.SetHeight(450);
  expectFilled("after a resize");

  // The size a window manager gives a maximised window: the whole screen's
  // work area, set on the window from outside.
  const QRect work = window.screen()->availableGeometry();
  window.windowHandle()->setGeometry(work);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.Width() == work.width(); }, 5000));
  expectFilled("maximised");

  window.windowHandle()->setGeometry(QRect(100, 100, 700, 450 + int(window.height() - window.Height())));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.Width() == 700; }, 5000));
  expectFilled("restored");
}

// A window built like a dialog: controls locked to every combination of
// edges, placed before the window is first shown.
class AnchorWindow : public desktop::Window {
 public:
  static constexpr const char* kFullClassName = "AnchorWindow.AnchorWindow";
  AnchorWindow() : desktop::Window(kFullClassName) {}
  desktop::Label* Add(const char* name, QRect r, bool right, bool bottom) {
    auto* label = __New<desktop::Label>();
    _AddControl(name, label);
    label->ApplyDesignTimeProperties({{"Left", r.x()},
                                      {"Top", r.y()},
                                      {"Width", r.width()},
                                      {"Height", r.height()},
                                      {"LockLeft", true},
                                      {"LockTop", true},
                                      {"LockRight", right},
                                      {"LockBottom", bottom}});
    return label;
  }

 protected:
  void Layout() override {
    ApplyDesignTimeProperties({{"Width", 300}, {"Height", 200}, {"Type", 8}, {"Visible", false}});
  }
  void CreateControls() override {
    Add("Fixed", {10, 10, 50, 20}, false, false);
    Add("Wide", {10, 40, 280, 20}, true, false);
    Add("All", {10, 70, 280, 120}, true, true);
  }
};

TEST_F(ProgramTest, AnchoredControlsKeepTheirDesignedDistancesToTheEdges) {
  Start();
  auto& window = desktop::ImplicitInstance<AnchorWindow>();
  window.Show();
  QCoreApplication::processEvents();
  const auto geometry = [&](const char* name) { return window._ControlByName(name)->Widget()->geometry(); };
  EXPECT_EQ(geometry("Fixed"), QRect(10, 10, 50, 20));
  EXPECT_EQ(geometry("Wide"), QRect(10, 40, 280, 20));
  EXPECT_EQ(geometry("All"), QRect(10, 70, 280, 120));

  window.SetWidth(400);
  window.SetHeight(260);
  QCoreApplication::processEvents();
  EXPECT_EQ(geometry("Fixed"), QRect(10, 10, 50, 20));
  EXPECT_EQ(geometry("Wide"), QRect(10, 40, 380, 20));
  EXPECT_EQ(geometry("All"), QRect(10, 70, 380, 180));
  window.Close();
}

}  // namespace
