// The four dialogs as they are designed, and as they are shown at the
// desktop's font: at the font the design is made for every value is the
// designed one; at a larger font the dialogs grow with it, every text stays
// whole, no control covers another and every control stays inside its
// window.
#include "gui_support.h"

#include "desktop/Controls.h"
#include "desktop/HTMLViewer.h"
#include "dialogs/Message.h"
#include "dialogs/Splash.h"
#include "dialogs/passWin.h"
#include "dialogs/prefsWin.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>
#include <functional>
#include <set>
#include <sstream>
#include <vector>

namespace {

using desktop::RectControl;

const QString kQuestion = QStringLiteral("A new version (v3.6) is available. Would like to go to the download page?");
const QString kExplanation = QStringLiteral(
    "The preferences pane is blocked by a password. To access the preferences pane, please enter the correct "
    "password.");

// A dialog of the program, opened through its accessor as its caller does.
struct DialogKind {
  const char* name;
  std::function<desktop::Window&()> open;
};

const DialogKind kDialogs[] = {
    {"Message",
     [] {
       // As the update check fills it: the question, and "Cancel" turned on.
       Message().StaticText1()->SetText(kQuestion);
       Message().PushButton2()->SetVisible(true);
       Message().PushButton2()->SetEnabled(true);
       return std::ref<desktop::Window>(Message());
     }},
    {"Splash", [] { return std::ref<desktop::Window>(Splash()); }},
    {"prefsWin", [] { return std::ref<desktop::Window>(prefsWin()); }},
    {"passWin", [] { return std::ref<desktop::Window>(passWin()); }},
};

std::vector<RectControl*> ControlsOf(desktop::Window& window) {
  std::vector<RectControl*> controls;
  for (QWidget* child : window.Content()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (auto* control = qobject_cast<RectControl*>(child->property("desktop.control").value<QObject*>()))
      controls.push_back(control);
  }
  return controls;
}

std::string Describe(const QSize& s) { return std::to_string(s.width()) + "x" + std::to_string(s.height()); }

// What a control needs to show its whole text, against the room it has
// for it; empty for a control without text.
struct Fit {
  QSize needed, room;
  bool Holds() const { return needed.width() <= room.width() && needed.height() <= room.height(); }
};

std::optional<Fit> FitOf(RectControl* control) {
  QWidget* widget = control->Widget();
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    // A word-wrapped label needs the height of its lines at its width;
    // a one-line label its text's whole extent.
    if (label->wordWrap()) return Fit{QSize(0, label->heightForWidth(label->width())), label->size()};
    return Fit{label->sizeHint(), label->size()};
  }
  if (auto* button = qobject_cast<QPushButton*>(widget)) {
    // The caption within the part of the button that the style leaves for
    // it inside the bevel.
    QStyleOptionButton option;
    option.initFrom(button);
    option.rect = button->rect();
    option.text = button->text();
    if (button->isDefault()) option.features |= QStyleOptionButton::DefaultButton;
    const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    return Fit{button->fontMetrics().size(Qt::TextShowMnemonic, button->text()), contents.size()};
  }
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    // One line of text with the field's frame and margins around it.
    return Fit{QSize(0, edit->sizeHint().height()), edit->size()};
  }
  return std::nullopt;
}

// Every text whole, no control over another, every control inside the
// window; the failures are named with the sizes measured.
std::string LayoutFaults(desktop::Window& window) {
  std::ostringstream faults;
  const std::vector<RectControl*> controls = ControlsOf(window);
  const QRect inside = window.Content()->rect();
  for (RectControl* control : controls) {
    const QRect at = control->Widget()->geometry();
    const std::string name = control->Name().toStdString();
    if (const auto fit = FitOf(control); fit && !fit->Holds())
      faults << name << " needs " << Describe(fit->needed) << " but has " << Describe(fit->room) << "; ";
    if (!inside.contains(at)) faults << name << " lies outside the window " << Describe(inside.size()) << "; ";
    for (RectControl* other : controls) {
      if (other != control && other->Name() > control->Name() && other->Visible() && control->Visible() &&
          other->Widget()->geometry().intersects(at))
        faults << name << " overlaps " << other->Name().toStdString() << "; ";
    }
  }
  return faults.str();
}

void CloseAll(desktop::Window& window) {
  ASSERT_TRUE(CloseAndWait(window));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class DialogFontTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    desktop::Picture::SetResourceFolder(QStringLiteral(QUILLON_SOURCE_DIR "/resources"));
    Start();
    App().theURL.clear();
    App().thePASS.clear();
    // Keeps the application running while the dialogs come and go.
    (new OtherWindow)->Constructor();
  }
  void TearDown() override {
    desktop::Picture::SetResourceFolder(QString());
    ProgramTest::TearDown();
  }
};

TEST_F(DialogFontTest, EveryTextIsWholeAtTheDesktopsFontOnEitherScreen) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  ASSERT_GE(screens.size(), 2);
  ASSERT_EQ(screens[1]->devicePixelRatio(), 2.0);
  const struct {
    qreal pointSize;
    int screen;
  } cases[] = {{9, 0}, {10, 0}, {11, 0}, {12, 0}, {14, 0}, {9, 1}, {11, 1}};
  for (const auto& c : cases) {
    FontScope font(c.pointSize);
    for (const DialogKind& kind : kDialogs) {
      desktop::Window& dialog = kind.open();
      if (c.screen != 0) {
        dialog.move(screens[c.screen]->geometry().topLeft() + QPoint(100, 100));
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.screen() == screens[c.screen]; }, 5000)) << kind.name;
      }
      QCoreApplication::processEvents();
      EXPECT_EQ(LayoutFaults(dialog), "") << kind.name << " at " << c.pointSize << " pt on screen " << c.screen
                                          << ", content " << Describe(dialog.ContentSize());
      CloseAll(dialog);
    }
  }
}

// A dialog keeps its proportions as it grows with the font: its sides grow
// by the font's width and height.
TEST_F(DialogFontTest, ADialogGrowsWithTheFontInProportion) {
  const QSize designed[] = {{445, 148}, {264, 328}, {600, 151}, {290, 168}};
  for (qreal pointSize : {11.0, 14.0}) {
    FontScope font(pointSize);
    QWidget probe;
    QFontMetricsF at9(QFont(QApplication::font().family(), 9), &probe), now(QApplication::font(), &probe);
    const double wider = now.averageCharWidth() / at9.averageCharWidth();
    const double taller = now.height() / at9.height();
    ASSERT_GT(wider, 1.15) << pointSize;
    for (size_t i = 0; i < std::size(kDialogs); ++i) {
      desktop::Window& dialog = kDialogs[i].open();
      EXPECT_NEAR(dialog.Width(), designed[i].width() * wider, 1.0) << kDialogs[i].name << " at " << pointSize;
      EXPECT_NEAR(dialog.Height(), designed[i].height() * taller, 1.0) << kDialogs[i].name << " at " << pointSize;
      EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << kDialogs[i].name << " became resizeable";
      CloseAll(dialog);
    }
  }
}

// A window of 300 x 120 design units with one control 10 units from every
// edge, anchored to all four.
class FramedWindow : public desktop::Window {
 public:
  static constexpr const char* kFullClassName = "FramedWindow.FramedWindow";
  FramedWindow() : desktop::Window(kFullClassName) {}
  RectControl* inner = nullptr;

 protected:
  void Layout() override {
    ApplyDesignTimeProperties({{"Width", 300}, {"Height", 120}, {"Type", 8}, {"Visible", true}});
  }
  void CreateControls() override {
    auto* label = __New<desktop::Label>();
    label->Constructor();
    _AddControl("inner", label);
    label->ApplyDesignTimeProperties({{"Left", 10},
                                      {"Top", 10},
                                      {"Width", 280},
                                      {"Height", 100},
                                      {"LockLeft", true},
                                      {"LockTop", true},
                                      {"LockRight", true},
                                      {"LockBottom", true}});
    inner = label;
  }
};

// Design units are pixels at the design font and at a smaller one; at a
// larger font the design grows, while sizes set at run time are pixels as
// they are given, and are read back as they were set.
TEST_F(DialogFontTest, DesignUnitsFollowALargerFontAndRunTimeSizesArePixels) {
  const struct {
    qreal pointSize;
    bool grows;
  } cases[] = {{7, false}, {9, false}, {11, true}, {14, true}};
  for (const auto& c : cases) {
    FontScope font(c.pointSize);
    auto* window = new FramedWindow;
    window->Constructor();
    const QRect inner = window->inner->Widget()->geometry();
    const int right = int(window->Width()) - (inner.x() + inner.width());
    const int bottom = int(window->Height()) - (inner.y() + inner.height());
    if (!c.grows) {
      EXPECT_EQ(window->ContentSize(), QSize(300, 120)) << c.pointSize << " pt";
      EXPECT_EQ(inner, QRect(10, 10, 280, 100)) << c.pointSize << " pt";
    } else {
      EXPECT_GT(window->Width(), 300) << c.pointSize << " pt";
      EXPECT_GT(window->Height(), 120) << c.pointSize << " pt";
      // The margins grow with the window, the same on opposite sides (but
      // for rounding).
      EXPECT_GT(inner.left(), 10) << c.pointSize << " pt";
      EXPECT_NEAR(right, inner.x(), 1) << c.pointSize << " pt";
      EXPECT_NEAR(bottom, inner.y(), 1) << c.pointSize << " pt";
    }
    window->SetWidth(500);
    window->SetHeight(400);
    EXPECT_EQ(window->Width(), 500) << c.pointSize << " pt";
    EXPECT_EQ(window->Height(), 400) << c.pointSize << " pt";
    EXPECT_EQ(window->Content()->size(), QSize(500, 400)) << c.pointSize << " pt";
    EXPECT_EQ(window->inner->Widget()->geometry(),
              QRect(inner.topLeft(), QSize(500 - inner.x() - right, 400 - inner.y() - bottom)))
        << c.pointSize << " pt: the anchored control keeps its distances to the edges";
    window->inner->SetBounds(QRect(3, 4, 50, 60));
    EXPECT_EQ(window->inner->Widget()->geometry(), QRect(3, 4, 50, 60)) << c.pointSize << " pt";
    CloseAll(*window);
  }
}

// The main window's stored geometry is applied and recorded in pixels at any
// font, and its web view fills its content area exactly.
TEST_F(DialogFontTest, TheMainWindowsStoredGeometryIsNotScaled) {
  FontScope font(11);
  App().theURL = QStringLiteral("about:blank");
  App().wincoords = {100, 100, 800, 500};
  class Window1& window = Window1();
  window.Show();
  EXPECT_EQ(window.ContentSize(), QSize(800, 500));
  EXPECT_EQ(window.URL()->Widget()->geometry(), QRect(0, 0, 800, 500));
  window.SetWidth(900);
  window.SetHeight(600);
  QCoreApplication::processEvents();
  ASSERT_EQ(App().wincoords.size(), 4u);
  EXPECT_EQ(App().wincoords[2], 900) << "the recorded width is the one set";
  EXPECT_EQ(App().wincoords[3], 600);
  EXPECT_EQ(window.URL()->Widget()->geometry(), QRect(0, 0, 900, 600));
  CloseAll(window);

  // Without a stored geometry the designed size grows with the font, and the
  // web view still covers the whole content area.
  App().wincoords.clear();
  class Window1& fresh = Window1();
  fresh.Show();
  EXPECT_GT(fresh.Width(), 960);
  EXPECT_GT(fresh.Height(), 640);
  EXPECT_EQ(fresh.URL()->Widget()->geometry(), QRect(QPoint(0, 0), fresh.ContentSize()));
  CloseAll(fresh);
}

// The designed values of all four dialogs, at the font they are designed
// for (the default font of the tests).
struct ControlRow {
  const char* name;
  const char* kind;
  QRect bounds;
  const char* text;  // nullptr for a picture
  int tabIndex;
  const char* locks;  // the locked edges among L, T, R, B
  bool isDefault, enabled, visible;
  bool multilineOrMasked;  // a label's word wrap, a field's masking
};

struct DialogRow {
  const DialogKind* dialog;
  QSize size;
  const char* title;
  std::vector<ControlRow> controls;
};

const char* KindOf(RectControl* control) {
  if (dynamic_cast<desktop::Label*>(control)) return "Label";
  if (dynamic_cast<desktop::PushButton*>(control)) return "PushButton";
  if (dynamic_cast<desktop::TextField*>(control)) return "TextField";
  if (dynamic_cast<desktop::Canvas*>(control)) return "Canvas";
  if (dynamic_cast<desktop::ImageWell*>(control)) return "ImageWell";
  return "?";
}

std::optional<QString> TextOf(RectControl* control) {
  if (auto* label = dynamic_cast<desktop::Label*>(control)) return label->Text();
  if (auto* button = dynamic_cast<desktop::PushButton*>(control)) return button->Caption();
  if (auto* field = dynamic_cast<desktop::TextField*>(control)) return field->Text();
  return std::nullopt;
}

bool MultilineOrMasked(RectControl* control) {
  if (auto* label = qobject_cast<QLabel*>(control->Widget())) return label->wordWrap();
  if (auto* field = dynamic_cast<desktop::TextField*>(control)) return field->Password();
  return false;
}

std::string Locks(RectControl* control) {
  std::string locks;
  if (control->LockLeft()) locks += 'L';
  if (control->LockTop()) locks += 'T';
  if (control->LockRight()) locks += 'R';
  if (control->LockBottom()) locks += 'B';
  return locks;
}

TEST_F(DialogFontTest, EveryDialogCarriesItsDesignedValues) {
  const QString about = QStringLiteral("Quillon\r\nv3.5\r\n\r\nCopyright (c) 2026 Quillon Software");
  const std::string aboutText = about.toStdString();
  const std::string explanation = kExplanation.toStdString();
  // The message dialog as it is built, before a caller fills it.
  const DialogKind bareMessage{"Message", [] { return std::ref<desktop::Window>(Message()); }};
  const DialogRow rows[] = {
      {&bareMessage,
       {445, 148},
       "Kestrelle",
       {
           {"Canvas1", "Canvas", {20, 24, 64, 64}, nullptr, 0, "LT", false, false, true, false},
           {"StaticText1", "Label", {107, 24, 318, 64}, "", 1, "LT", false, true, true, true},
           {"PushButton1", "PushButton", {345, 108, 80, 20}, "OK", 2, "LT", true, true, true, false},
           {"PushButton2", "PushButton", {253, 108, 80, 20}, "Cancel", 3, "LT", false, false, false, false},
       }},
      {&kDialogs[1],
       {264, 328},
       "Untitled",
       {
           {"ImageWell1", "ImageWell", {53, 20, 158, 161}, nullptr, 0, "LT", false, true, true, false},
           {"StaticText1", "Label", {25, 201, 212, 78}, aboutText.c_str(), 1, "LTRB", false, true, true, true},
           {"StaticText2", "Label", {47, 289, 168, 19}, "Quillon Website", 2, "LRB", false, true, true, false},
       }},
      {&kDialogs[2],
       {600, 151},
       "Preferences",
       {
           {"StaticText1", "Label", {40, 65, 80, 20}, "URL to load", 0, "", false, true, true, false},
           {"EditURL", "TextField", {132, 64, 415, 22}, "", 1, "", false, true, true, false},
           {"btnSavePrefs", "PushButton", {467, 111, 80, 20}, "Save", 2, "", true, true, true, false},
           {"btnCancelPrefs", "PushButton", {363, 111, 80, 20}, "Cancel", 3, "", false, true, true, false},
           {"StaticText2", "Label", {40, 31, 80, 21}, "Password", 4, "", false, true, true, false},
           {"EditPASS", "TextField", {132, 30, 219, 22}, "", 5, "", false, true, true, false},
       }},
      {&kDialogs[3],
       {290, 168},
       "Password",
       {
           {"StaticText1", "Label", {20, 14, 266, 57}, explanation.c_str(), 0, "", false, true, true, true},
           {"StaticText2", "Label", {20, 83, 68, 20}, "Password", 1, "", false, true, true, false},
           {"editPassPass", "TextField", {100, 81, 170, 22}, "", 2, "", false, true, true, true},
           {"PushButton1", "PushButton", {190, 128, 80, 20}, "OK", 3, "", true, true, true, false},
           {"PushButton2", "PushButton", {20, 128, 80, 20}, "Cancel", 4, "", false, true, true, false},
       }},
  };
  for (const DialogRow& row : rows) {
    desktop::Window& dialog = row.dialog->open();
    const char* name = row.dialog->name;
    EXPECT_EQ(dialog.ContentSize(), row.size) << name;
    EXPECT_EQ(dialog.Title(), row.title) << name;
    EXPECT_EQ(dialog.Type(), desktop::Window::kDialog) << name;
    EXPECT_TRUE(dialog.Visible()) << name;
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << name << " is resizeable";
    const Qt::WindowFlags flags = dialog.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint) << name;
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint) << name;
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint) << name;

    std::vector<std::string> built, listed;
    for (RectControl* control : ControlsOf(dialog)) built.push_back(control->Name().toStdString());
    for (const ControlRow& c : row.controls) listed.push_back(c.name);
    EXPECT_EQ(built, listed) << name << ": its controls, in creation order";

    for (const ControlRow& c : row.controls) {
      const std::string where = std::string(name) + "." + c.name;
      RectControl* control = dialog._ControlByName(QString::fromLatin1(c.name));
      ASSERT_NE(control, nullptr) << where;
      EXPECT_STREQ(KindOf(control), c.kind) << where;
      EXPECT_EQ(control->Widget()->geometry(), c.bounds) << where;
      EXPECT_EQ(QRect(int(control->Left()), int(control->Top()), int(control->Width()), int(control->Height())),
                c.bounds)
          << where;
      const std::optional<QString> text = TextOf(control);
      EXPECT_EQ(text.has_value(), c.text != nullptr) << where;
      if (c.text && text) EXPECT_EQ(text->toStdString(), c.text) << where;
      EXPECT_EQ(control->TabIndex(), c.tabIndex) << where;
      EXPECT_TRUE(control->TabStop()) << where;
      EXPECT_EQ(Locks(control), c.locks) << where;
      auto* button = dynamic_cast<desktop::PushButton*>(control);
      EXPECT_EQ(button && button->IsDefault(), c.isDefault) << where;
      EXPECT_FALSE(button && button->IsCancel()) << where << ": no button has the cancel role";
      EXPECT_EQ(control->Enabled(), c.enabled) << where;
      EXPECT_EQ(control->Visible(), c.visible) << where;
      EXPECT_EQ(MultilineOrMasked(control), c.multilineOrMasked) << where;
    }

    // The Tab key walks the controls that take the focus in TabIndex order.
    std::vector<QWidget*> expected;
    for (RectControl* control : ControlsOf(dialog)) {
      if (control->CanHoldFocus()) expected.push_back(control->Widget());
    }
    std::stable_sort(expected.begin(), expected.end(), [&](QWidget* a, QWidget* b) {
      auto index = [&](QWidget* w) {
        for (RectControl* control : ControlsOf(dialog))
          if (control->Widget() == w) return control->TabIndex();
        return -1;
      };
      return index(a) < index(b);
    });
    if (!expected.empty()) {
      const std::set<QWidget*> focusable(expected.begin(), expected.end());
      std::vector<QWidget*> walked{expected.front()};
      for (QWidget* w = expected.front()->nextInFocusChain(); w != expected.front() && walked.size() < expected.size();
           w = w->nextInFocusChain()) {
        if (focusable.count(w)) walked.push_back(w);
      }
      EXPECT_EQ(walked, expected) << name << ": the Tab order";
    }
    CloseAll(dialog);
  }
}

}  // namespace
