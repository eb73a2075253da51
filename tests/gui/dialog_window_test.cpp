// What every window built from value lists does as a desktop dialog: the
// default button, a fixed size, the keyboard focus, the dialog kind, modal
// display, presses on controls, and pictures at the screen's scale. Each
// test builds a small window of its own.
#include "gui_support.h"

#include "desktop/Controls.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <functional>
#include <map>

namespace {

using desktop::PropertyList;

// A window built from the lists a test gives: the window's values, then its
// controls, each made, registered and given its values.
class ListWindow : public desktop::Window {
 public:
  using Build = std::function<void(ListWindow&)>;
  // The two lists are only stored here. The window's values are applied in Layout, and the build
  // function runs in CreateControls.
  ListWindow(PropertyList values, Build build)
      : desktop::Window(QStringLiteral("ListWindow.ListWindow")), values_(std::move(values)), build_(std::move(build)) {}

  // Each control is made, has Constructor called, and is registered under its name before its
  // values are applied. So a value list always reaches a control that already belongs to the
  // window. Tests that need another order, like the image well below, do these steps by hand.
  template <class C>
  C* Add(const QString& name, const PropertyList& values) {
    auto* control = __New<C>();
    control->Constructor();
    _AddControl(name, control);
    control->ApplyDesignTimeProperties(values);
    return control;
  }

  // Presses on the window's own surface.
  int surfacePresses = 0;

 protected:
  // Only the window's own list is applied here. Its key order is what the resize test varies.
  void Layout() override { ApplyDesignTimeProperties(values_); }
  void CreateControls() override {
    // build is empty when Build gets no second argument, which leaves a window with no controls.
    if (build_) build_(*this);
  }
  // The press is counted and false is returned. Tests compare this count with their handler counts
  // to tell whether a press reached the bare surface or a control.
  bool Event_MouseDown(qint64, qint64) override {
    ++surfacePresses;
    return false;
  }

 private:
  PropertyList values_;
  Build build_;
};

// Constructor is called right after construction, so the window's values and controls are in place
// before any test reads them.
ListWindow* Build(PropertyList values, ListWindow::Build build = nullptr) {
  auto* window = new ListWindow(std::move(values), std::move(build));
  window->Constructor();
  return window;
}

// A dialog as the program's dialogs list their values: size first.
PropertyList DialogValues(int width, int height, int defaultLocation = 0) {
  // Values run in this order: size, kind, title, the two resize flags, placement and visibility.
  // DefaultLocation 0 is used unless a test passes kCentredOnMainWindow.
  return {{"Width", width},         {"Height", height},          {"Type", 8},
          {"Title", "Dialog"},      {"HasMaximizeButton", false}, {"Resizeable", false},
          {"DefaultLocation", defaultLocation}, {"Visible", true}};
}

// Extra values are appended after Left, Top, Width and Height in the order given. For example,
// Placed(10, 10, 200, 22, {{"TabIndex", 0}}) gives five entries with TabIndex last.
PropertyList Placed(int left, int top, int width, int height, PropertyList more = {}) {
  PropertyList values{{"Left", left}, {"Top", top}, {"Width", width}, {"Height", height}};
  values.insert(values.end(), more.begin(), more.end());
  return values;
}

// What the window system sends when the user clicks a window's close box.
void CloseBox(QWidget* window) {
  // Marking the event spontaneous makes it look like it came from the window system, not from a
  // programmatic close.
  QCloseEvent close;
  QSpontaneKeyEvent::setSpontaneous(&close);
  QApplication::instance()->notify(window, &close);
}

void Activate(desktop::Window& window) {
  window.activateWindow();
  // The key tests need the window active before they send keys to its widgets.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

// Enter on a focused push button presses that button, Space too; Enter
// anywhere else presses the default button.
TEST_F(ProgramTest, EnterPressesTheFocusedButtonElseTheDefaultButtonAndEscapeTheCancelButton) {
  Start();
  std::map<QString, int> pressed;
  ListWindow* window = Build(DialogValues(300, 120), [&](ListWindow& w) {
    w.Add<desktop::TextField>("field", Placed(10, 10, 200, 22, {{"TabIndex", 0}}));
    w.Add<desktop::Label>("label", Placed(10, 40, 200, 20, {{"Text", "Label"}, {"TabIndex", 1}}));
    for (const char* name : {"other", "ok", "cancel"}) {
      const bool isDefault = QLatin1String(name) == QLatin1String("ok");
      const bool isCancel = QLatin1String(name) == QLatin1String("cancel");
      // Buttons sit at x 10 for other, 110 for cancel and 210 for ok. Only ok is the default and
      // only cancel is the cancel button.
      auto* button = w.Add<desktop::PushButton>(
          name, Placed(isDefault ? 210 : isCancel ? 110 : 10, 90, 80, 20,
                       {{"Caption", name}, {"Default", isDefault}, {"Cancel", isCancel}}));
      // The handler copies name, a pointer to a string literal, and takes pressed by reference.
      // The count is kept per button name.
      button->Action.AddEventHandler([&pressed, name](desktop::PushButton*) { ++pressed[name]; });
    }
  });
  Activate(*window);
  QWidget* field = window->ControlAs<desktop::TextField>("field")->Widget();
  QWidget* other = window->ControlAs<desktop::PushButton>("other")->Widget();
  QWidget* okButton = window->ControlAs<desktop::PushButton>("ok")->Widget();

  // A null expected means no button may be pressed. Space in the text field is typing, not a
  // press.
  const struct {
    const char* from;
    QWidget* target;
    Qt::Key key;
    const char* expected;
  } cases[] = {
      {"the text field", field, Qt::Key_Return, "ok"},
      {"the text field", field, Qt::Key_Enter, "ok"},
      {"another button", other, Qt::Key_Return, "other"},
      {"another button", other, Qt::Key_Enter, "other"},
      {"another button", other, Qt::Key_Space, "other"},
      {"the default button", okButton, Qt::Key_Return, "ok"},
      {"the default button", okButton, Qt::Key_Space, "ok"},
      {"the window, nothing focused", window, Qt::Key_Return, "ok"},
      {"the text field", field, Qt::Key_Escape, "cancel"},
      {"another button", other, Qt::Key_Escape, "cancel"},
      {"the text field", field, Qt::Key_Space, nullptr},
  };
  for (const auto& c : cases) {
    pressed.clear();
    if (c.target != window) c.target->setFocus();
    else window->setFocus();
    QTest::keyClick(c.target, c.key);
    // Equality with a one-entry map such as {"ok": 1} means exactly one press of exactly one
    // button. A double press or a second button fails the case.
    const auto expected = c.expected ? std::map<QString, int>{{c.expected, 1}} : std::map<QString, int>{};
    EXPECT_EQ(pressed, expected) << "key " << c.key << " from " << c.from;
  }

  // Enter with a modifier is no press of the focused button.
  pressed.clear();
  other->setFocus();
  // Ctrl+Return on a focused button presses neither that button nor the default one.
  QTest::keyClick(other, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_TRUE(pressed.empty());

  // A disabled default button is not pressed.
  pressed.clear();
  // The default button is disabled only after the table, so every case above sees it enabled.
  window->ControlAs<desktop::PushButton>("ok")->SetEnabled(false);
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_TRUE(pressed.empty());
}

// The two cases differ only in whether the size comes before or after Resizeable.
TEST_F(ProgramTest, AWindowThatIsNotResizeableKeepsItsSizeWhateverTheOrderOfItsList) {
  Start();
  const struct {
    const char* what;
    PropertyList values;
  } cases[] = {
      {"size before Resizeable", {{"Width", 300}, {"Height", 120}, {"Resizeable", false}, {"Visible", true}}},
      {"size after Resizeable", {{"Resizeable", false}, {"Width", 300}, {"Height", 120}, {"Visible", true}}},
  };
  for (const auto& c : cases) {
    ListWindow* window = Build(c.values);
    EXPECT_EQ(window->ContentSize(), QSize(300, 120)) << c.what;
    // A fixed size is kept by equal minimum and maximum sizes.
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << c.what;
    // The resize to 500×400 is asked for and its events are run. The content must still be
    // 300×120.
    window->resize(500, 400);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->ContentSize(), QSize(300, 120)) << c.what;
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint) << c.what;
    // Each case closes its window, so the next case starts without it.
    window->Close();
  }
  // A resizeable window, by contrast, takes the new 500×400 size.
  ListWindow* resizeable = Build({{"Width", 300}, {"Height", 120}, {"Resizeable", true}, {"Visible", true}});
  resizeable->resize(500, 400);
  QCoreApplication::processEvents();
  EXPECT_EQ(resizeable->ContentSize(), QSize(500, 400));
}

// Controls are made in TabIndex order 0, 3, 2, 1, 4, 5. Labels 0 and 1 and the canvas 5 take no
// focus, so the field (2) starts with it. Tab then goes ok (3), cancel (4), skips the canvas and
// wraps to the field.
TEST_F(ProgramTest, FocusSkipsLabelsAndCanvasesAndFollowsTabIndex) {
  Start();
  // Made in another order than their TabIndex, like a password prompt.
  ListWindow* window = Build(DialogValues(290, 168), [](ListWindow& w) {
    w.Add<desktop::Label>("intro", Placed(20, 14, 266, 57, {{"TabIndex", 0}, {"TabStop", true}, {"Text", "Why"}}));
    w.Add<desktop::PushButton>("ok", Placed(190, 128, 80, 20, {{"TabIndex", 3}, {"TabStop", true}, {"Default", true}}));
    w.Add<desktop::TextField>("field", Placed(100, 81, 170, 22, {{"TabIndex", 2}, {"TabStop", true}}));
    w.Add<desktop::Label>("caption", Placed(20, 83, 68, 20, {{"TabIndex", 1}, {"TabStop", true}, {"Text", "Password"}}));
    w.Add<desktop::PushButton>("cancel", Placed(20, 128, 80, 20, {{"TabIndex", 4}, {"TabStop", true}}));
    w.Add<desktop::Canvas>("picture", Placed(0, 0, 10, 10, {{"TabIndex", 5}, {"TabStop", true}}));
  });
  Activate(*window);
  const auto widget = [&](const char* name) { return window->_ControlByName(name)->Widget(); };

  EXPECT_EQ(QApplication::focusWidget(), widget("field")) << "the first control that takes the focus has it";
  for (const char* name : {"ok", "cancel", "field"}) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), widget(name)) << "Tab should reach " << name;
  }
  // With NoFocus, a click on a label or canvas leaves the focus on the field.
  for (const char* name : {"intro", "caption", "picture"}) {
    EXPECT_EQ(widget(name)->focusPolicy(), Qt::NoFocus) << name;
    QTest::mouseClick(widget(name), Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), widget("field")) << "a click on " << name << " moved the focus";
  }
}

TEST_F(ProgramTest, ADialogStandsOverTheOpenMainWindow) {
  Start();
  // The main window is 800×600 at (100, 100). The dialogs built after it must name its window
  // handle as their transient parent.
  ListWindow* main = Build({{"Left", 100}, {"Top", 100}, {"Width", 800}, {"Height", 600}, {"Visible", true}});
  QCoreApplication::processEvents();

  ListWindow* centred = Build(DialogValues(445, 148, desktop::Window::kCentredOnMainWindow));
  ListWindow* placedByTheSystem = Build(DialogValues(264, 328));
  for (ListWindow* dialog : {centred, placedByTheSystem}) {
    EXPECT_EQ(dialog->windowType(), Qt::Dialog);
    ASSERT_NE(dialog->windowHandle(), nullptr);
    EXPECT_EQ(dialog->windowHandle()->transientParent(), main->windowHandle());
  }
  QCoreApplication::processEvents();
  // The frame centres may differ by rounding. An offset of (2, −2) has a Manhattan length of 4 and
  // passes. Anything farther fails.
  const QPoint offset = centred->frameGeometry().center() - main->frameGeometry().center();
  EXPECT_LE(offset.manhattanLength(), 4) << "not centred on the main window";

  // Without a main window a dialog stands alone.
  main->Close();
  // Pending deferred deletions are delivered here, so nothing queued by Close is left when the
  // next dialog looks for a main window.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ListWindow* alone = Build(DialogValues(200, 100));
  EXPECT_EQ(alone->windowHandle()->transientParent(), nullptr);
  // A document window is never transient.
  ListWindow* document = Build({{"Width", 300}, {"Height", 200}, {"Visible", true}});
  EXPECT_EQ(document->windowHandle()->transientParent(), nullptr);
}

TEST_F(ProgramTest, ShowModalOnAVisibleWindowBlocksTheOthersWithoutHidingIt) {
  // app is the context for the timer and is asked at the end whether it is quitting.
  class App& app = Start();
  int mainPresses = 0;
  ListWindow* main = Build({{"Width", 400}, {"Height", 300}, {"Visible", true}}, [&](ListWindow& w) {
    w.Add<desktop::PushButton>("button", Placed(10, 10, 80, 20))->Action.AddEventHandler([&](desktop::PushButton*) {
      ++mainPresses;
    });
  });
  ListWindow* other = Build({{"Type", 2}, {"Width", 200}, {"Height", 100}, {"Visible", true}});
  ListWindow* dialog = Build(DialogValues(300, 120), [](ListWindow& w) {
    w.Add<desktop::PushButton>("ok", Placed(210, 90, 80, 20, {{"Default", true}}))
        ->Action.AddEventHandler([&w](desktop::PushButton*) { w.Close(); });
  });
  QCoreApplication::processEvents();
  ASSERT_TRUE(dialog->Visible());
  // The dialog's position before ShowModal is kept. The modal check needs the same position.
  const QPoint placed = dialog->pos();
  // Hide events are only counted. Returning false lets them go on to the dialog.
  struct HideCounter : QObject {
    int hides = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Hide) ++hides;
      return false;
    }
  } counter;
  dialog->installEventFilter(&counter);
  QWidget* mainButton = main->_ControlByName("button")->Widget();

  bool checked = false;
  // ShowModal returns only when the dialog closes, so this zero-delay timer runs inside its loop.
  // checked proves the checks ran at all.
  QTimer::singleShot(0, &app, [&] {
    checked = true;
    EXPECT_TRUE(dialog->IsModal());
    EXPECT_EQ(counter.hides, 0) << "hidden to become modal";
    EXPECT_EQ(dialog->pos(), placed);
    // Both a click and Space on the main window's button must be blocked while the dialog is
    // modal.
    QTest::mouseClick(mainButton, Qt::LeftButton);
    QTest::keyClick(mainButton, Qt::Key_Space);
    EXPECT_EQ(mainPresses, 0) << "another window took input";
    // A close box on another window is refused while the dialog is modal. The window stays open.
    CloseBox(other);
    EXPECT_TRUE(other->IsOpen()) << "another window closed under the modal one";
    // A message box shown over it (the report of an error) takes its answer.
    QMessageBox box(QMessageBox::NoIcon, "Error", "Something went wrong", QMessageBox::Ok);
    // The first timer clicks Ok once exec's loop starts. The three-second timer ends exec with −1
    // so the test cannot hang, and −1 fails the expectation.
    QTimer::singleShot(0, &box, [&box] { QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton); });
    QTimer::singleShot(3000, &box, [&box] { box.done(-1); });
    EXPECT_EQ(box.exec(), QMessageBox::Ok) << "the message box could not be answered";
    // The ok handler calls Close on the dialog, which ends ShowModal.
    QTest::mouseClick(dialog->_ControlByName("ok")->Widget(), Qt::LeftButton);
  });
  dialog->ShowModal();
  EXPECT_TRUE(checked);
  EXPECT_FALSE(dialog->IsOpen());
  QTest::mouseClick(mainButton, Qt::LeftButton);
  EXPECT_EQ(mainPresses, 1) << "the other windows take input again";
  // The main window is still open, so the program does not quit.
  EXPECT_FALSE(app.Quitting());
}

TEST_F(ProgramTest, ClosingTheWindowAModalDialogStandsOverTakesTheDialogAlong) {
  class App& app = Start();
  ListWindow* main = Build({{"Width", 400}, {"Height", 300}, {"Visible", true}});
  ListWindow* dialog = Build(DialogValues(300, 120));
  // The close box goes to the main window while the dialog is modal over it. Both close, and with
  // no window left the program must quit within five seconds.
  QTimer::singleShot(0, &app, [&] { CloseBox(main); });
  dialog->ShowModal();
  EXPECT_FALSE(dialog->IsOpen());
  EXPECT_FALSE(main->IsOpen());
  EXPECT_TRUE(QTest::qWaitFor([&] { return app.Quitting(); }, 5000)) << "no window is left";
}

TEST_F(ProgramTest, APressBelongsToTheControlItLandsOn) {
  Start();
  int linkPresses = 0;
  bool linkAnswers = false;
  ListWindow* window = Build(DialogValues(264, 200), [&](ListWindow& w) {
    w.Add<desktop::Label>("link", Placed(47, 150, 168, 19, {{"Text", "Website"}}))
        ->MouseDown.AddEventHandler([&](desktop::Label*, qint64, qint64) {
          ++linkPresses;
          return linkAnswers;
        });
    w.Add<desktop::Label>("text", Placed(25, 20, 212, 78, {{"Text", "About"}}));
  });
  QCoreApplication::processEvents();
  const auto pressOn = [&](QWidget* target, QPoint at) { QTest::mousePress(target, Qt::LeftButton, {}, at); };
  QWidget* link = window->_ControlByName("link")->Widget();

  const struct {
    const char* what;
    bool answer;
    QWidget* target;
    int linkPresses, surfacePresses;
  } cases[] = {
      {"the link, whose handler answers False", false, link, 1, 0},
      {"the link, whose handler answers True", true, link, 1, 0},
      {"a label without a handler", false, window->_ControlByName("text")->Widget(), 0, 0},
      {"the surface between the controls", false, window->Content(), 0, 1},
  };
  for (const auto& c : cases) {
    // Both counts are reset, so each case is judged on its own press.
    linkPresses = window->surfacePresses = 0;
    linkAnswers = c.answer;
    // In content coordinates, (130, 120) lies below the text label (y 20 to 98) and above the link
    // (from y 150), so it lands on no control. Controls are pressed at (5, 5), inside their own
    // bounds.
    pressOn(c.target, c.target == window->Content() ? QPoint(130, 120) : QPoint(5, 5));
    EXPECT_EQ(linkPresses, c.linkPresses) << c.what;
    EXPECT_EQ(window->surfacePresses, c.surfacePresses) << c.what;
  }
}

TEST_F(ProgramTest, PicturesUseTheRepresentationForTheScaleOfTheirScreen) {
  Start();
  const QList<QScreen*> screens = QGuiApplication::screens();
  // The test needs a second screen whose scale differs from the first: 1.0 on one and 2.0 on the
  // other.
  ASSERT_GE(screens.size(), 2);
  ASSERT_EQ(screens[0]->devicePixelRatio(), 1.0);
  ASSERT_EQ(screens[1]->devicePixelRatio(), 2.0);
  // One colour per representation.
  const std::pair<const char*, Qt::GlobalColor> files[] = {
      {"pic.png", Qt::red}, {"pic@2x.png", Qt::green}, {"pic@3x.png", Qt::blue}};
  for (int i = 0; i < 3; ++i) {
    // Side lengths are 16, 32 and 48 pixels for i = 0, 1 and 2. The 1x, 2x and 3x files keep the
    // same 16-point size.
    QImage image(16 * (i + 1), 16 * (i + 1), QImage::Format_RGB32);
    image.fill(files[i].second);
    ASSERT_TRUE(image.save(prefsFolder.filePath(files[i].first)));
  }
  // The resource folder is set only around this one open and is cleared at once, so later pictures
  // are not looked up there.
  desktop::Picture::SetResourceFolder(prefsFolder.path());
  const auto picture = desktop::Picture::_OpenFilesFromApp({"pic.png", "pic@2x.png", "pic@3x.png"});
  desktop::Picture::SetResourceFolder(QString());
  ASSERT_NE(picture, nullptr);

  ListWindow* window = Build({{"Left", 100}, {"Top", 100}, {"Width", 200}, {"Height", 100}, {"Visible", true}},
                             [&](ListWindow& w) {
                               w.Add<desktop::Canvas>("canvas", Placed(0, 0, 16, 16))->SetBackdrop(picture);
                               // The image well is put together by hand. Its picture is set before
                               // its values are applied, whereas Add applies the values right
                               // after registering.
                               auto* well = w.__New<desktop::ImageWell>();
                               w._AddControl("well", well);
                               well->SetImage(picture);
                               well->ApplyDesignTimeProperties(Placed(100, 0, 40, 40));
                             });
  // The colour is read at the centre pixel of a grab of the widget. The representation the widget
  // drew shows as red, green or blue.
  const auto colourAt = [&](const char* name) {
    QWidget* widget = window->_ControlByName(name)->Widget();
    const QImage shot = widget->grab().toImage();
    return QColor(shot.pixel(shot.width() / 2, shot.height() / 2));
  };
  QCoreApplication::processEvents();
  EXPECT_EQ(colourAt("canvas"), QColor(Qt::red));
  EXPECT_EQ(colourAt("well"), QColor(Qt::red));

  // The window is moved 100 points into the second screen. The test waits up to five seconds for
  // the screen change, after which both controls must draw the 2x file.
  window->move(screens[1]->geometry().topLeft() + QPoint(100, 100));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->screen() == screens[1]; }, 5000));
  EXPECT_EQ(colourAt("canvas"), QColor(Qt::green)) << "the canvas kept the picture for the first screen";
  EXPECT_EQ(colourAt("well"), QColor(Qt::green)) << "the image well kept the picture for the first screen";
}

}  // namespace
