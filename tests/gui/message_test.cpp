// The message dialog built for real: its looks, its answers through msgOK,
// and a fresh dialog after every close.
#include "gui_support.h"

#include "desktop/Controls.h"
#include "dialogs/Message.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

namespace {

// A null implicit window under the class name means no dialog exists, so the next Message() call
// builds a new one.
bool MessageIsOpen() {
  return desktop::Application::Instance()->GetImplicitWindow(Message::kFullClassName) != nullptr;
}

// The first part points the resource folder at the empty preferences folder, so the dialog is
// built without a backdrop. Closing it and flushing deferred deletes destroys it, so the next
// Message() builds again, this time with the real resources.
TEST_F(ProgramTest, TheMessageDialogIsBuiltAsDesigned) {
  Start();
  // Without its picture files the dialog is built all the same.
  desktop::Picture::SetResourceFolder(prefsFolder.path());
  EXPECT_EQ(Message().Canvas1()->Backdrop(), nullptr);
  Message().Close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  desktop::Picture::SetResourceFolder(QStringLiteral(QUILLON_SOURCE_DIR "/resources"));

  class Message& dialog = Message();
  // The folder is cleared right after building, yet the backdrop checked below is still set, so
  // the picture is taken at build time.
  desktop::Picture::SetResourceFolder(QString());
  EXPECT_EQ(&Message(), &dialog) << "one instance while it is open";
  EXPECT_TRUE(dialog.Visible()) << "shown as soon as it is built";
  EXPECT_EQ(dialog.Type(), desktop::Window::kDialog);
  EXPECT_EQ(dialog.Title(), "Kestrelle");
  // Content is 445 × 148, and equal minimum and maximum sizes keep it fixed.
  EXPECT_EQ(dialog.ContentSize(), QSize(445, 148));
  EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "not resizeable";
  const Qt::WindowFlags flags = dialog.windowFlags();
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);

  EXPECT_NE(dialog.Canvas1()->Backdrop(), nullptr);
  EXPECT_EQ(dialog.Canvas1()->Backdrop(), qlon064());
  // The geometries are the designed positions in content coordinates, for example the icon at
  // 20,24 with a size of 64 × 64.
  EXPECT_EQ(dialog.Canvas1()->Widget()->geometry(), QRect(20, 24, 64, 64));
  EXPECT_EQ(dialog.StaticText1()->Widget()->geometry(), QRect(107, 24, 318, 64));
  EXPECT_EQ(dialog.StaticText1()->Text(), "");
  EXPECT_EQ(dialog.PushButton1()->Widget()->geometry(), QRect(345, 108, 80, 20));
  EXPECT_EQ(dialog.PushButton1()->Caption(), "OK");
  EXPECT_TRUE(dialog.PushButton1()->IsDefault());
  EXPECT_EQ(dialog.PushButton2()->Widget()->geometry(), QRect(253, 108, 80, 20));
  EXPECT_EQ(dialog.PushButton2()->Caption(), "Cancel");
  EXPECT_FALSE(dialog.PushButton2()->Visible()) << "hidden until the caller turns it on";
  EXPECT_FALSE(dialog.PushButton2()->Enabled());
  EXPECT_FALSE(dialog.PushButton1()->IsCancel() || dialog.PushButton2()->IsCancel());
  // Focus is checked only after the window becomes active, since the focus widget is only assigned
  // inside an active window.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  EXPECT_EQ(QApplication::focusWidget(), dialog.PushButton1()->Widget()) << "the focus belongs on OK";

  // The long question takes several lines of the label.
  const QString question = "A new version (v3.6) is available. Would like to go to the download page?";
  dialog.StaticText1()->SetText(question);
  auto* label = static_cast<QLabel*>(dialog.StaticText1()->Widget());
  EXPECT_EQ(label->text(), question);
  // At the label's 318 px width, the question must wrap to at least two lines, yet still fit the
  // designed 64 px height.
  EXPECT_GE(label->heightForWidth(318), 2 * label->fontMetrics().lineSpacing());
  EXPECT_LE(label->heightForWidth(318), 64);
}

// msgOK is reset to 7 before each answer. OK, or Enter with the focus on OK, must store 1. Cancel,
// or Enter with the focus on Cancel, must store 0. The close box must leave the 7, showing that no
// handler ran.
TEST_F(ProgramTest, EachAnswerLeavesItsMsgOKAndAFreshDialogFollows) {
  class App& app = Start();
  // Another window keeps the application running while the dialogs come and go.
  (new desktop::Window("Other.Other"))->Constructor();
  const qint64 before = 7;  // neither answer's value, to see which handler ran
  const struct {
    const char* answer;
    std::function<void()> give;
    qint64 msgOK;
  } cases[] = {
      {"OK", [] { QTest::mouseClick(Message().PushButton1()->Widget(), Qt::LeftButton); }, 1},
      {"Enter", [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }, 1},
      {"Enter with the focus on Cancel",
       [] {
         Message().PushButton2()->Widget()->setFocus();
         QTest::keyClick(Message().PushButton2()->Widget(), Qt::Key_Return);
       },
       0},
      {"Cancel", [] { QTest::mouseClick(Message().PushButton2()->Widget(), Qt::LeftButton); }, 0},
      {"the close box", [] { Message().close(); }, before},
  };
  // Each pass configures the dialog and schedules the answer at 0 ms, so it runs inside
  // ShowModal's nested loop. ShowModal returns only once the dialog has closed.
  for (const auto& c : cases) {
    app.msgOK = before;
    Message().StaticText1()->SetText("Question?");
    Message().PushButton2()->SetVisible(true);
    Message().PushButton2()->SetEnabled(true);
    bool answered = false;
    QTimer::singleShot(0, &app, [&] {
      // A failed ASSERT here returns only from the lambda, so answered stays false. The 5-second
      // guard then closes the dialog, and the failure is reported after ShowModal returns.
      ASSERT_TRUE(QTest::qWaitForWindowActive(&Message()));
      c.give();
      answered = true;
    });
    // A dialog that does not close on its answer fails the test, not hangs it.
    QTimer::singleShot(5000, &app, [dialog = QPointer<class Message>(&Message())] {
      if (dialog) dialog->Close();
    });
    Message().ShowModal();
    EXPECT_TRUE(answered) << c.answer;
    EXPECT_EQ(app.msgOK, c.msgOK) << c.answer;
    EXPECT_FALSE(MessageIsOpen()) << c.answer << " left the dialog open";
    // Flushing deferred deletes destroys the closed dialog, so the next Message() builds a fresh
    // one with its design values.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The next reference builds a fresh dialog with its design-time values.
    EXPECT_EQ(Message().StaticText1()->Text(), "") << c.answer;
    EXPECT_FALSE(Message().PushButton2()->Visible()) << c.answer;
    EXPECT_FALSE(Message().PushButton2()->Enabled()) << c.answer;
    // This fresh dialog is closed and destroyed as well, so the next pass starts without a dialog.
    Message().Close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace
