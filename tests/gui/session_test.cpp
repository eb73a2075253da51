// The end of the user's session and other quits that nobody attends: the
// preferences are stored at the session manager's commit-data request
// without quitting, the application quits at the session's real end, and a
// failed write is then reported on standard error instead of a box that
// nobody would answer.
#include "gui_support.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSessionManager>
#include <QTimer>

#include <functional>
#include <string>

namespace {

// Runs `during` on the event loop once the application is up.
class SessionApp : public App {
 public:
  std::function<void(SessionApp&)> during;
  void Event_Open() override {
    App::Event_Open();
    QTimer::singleShot(0, this, [this] { during(*this); });
  }
};

// The session manager's two steps as they reach the application: the
// commit-data request, through the application's own session manager, and
// the Quit event that the session's real end sends.
void CommitDataRequest() {
  auto* manager = QCoreApplication::instance()->findChild<QSessionManager*>();
  ASSERT_NE(manager, nullptr);
  emit qGuiApp->commitDataRequest(*manager);
}
void SessionEnds() {
  QEvent quit(QEvent::Quit);
  QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
}

class SessionTest : public ProgramTest {
 protected:
  QString PrefsPath(const class App& app) const { return prefsFolder.filePath("qlon_" + app.theApp.toLower() + ".ini"); }

  static QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
  }

  // Replaces the preferences file by a folder: no write can succeed.
  static void MakeUnwritable(const QString& path) {
    QFile::remove(path);
    ASSERT_TRUE(QDir().mkpath(path + "/inside"));
  }
};

TEST_F(SessionTest, CommitDataStoresThePreferencesAndTheApplicationGoesOnUntilTheSessionEnds) {
  ProjectStartup([] { return new SessionApp; });
  auto& app = static_cast<SessionApp&>(App());
  QByteArray atCommit;
  bool quittingAfterCommit = true;
  int windowsAfterCommit = -1;
  app.during = [&](SessionApp& a) {
    a.theURL = "http://x.org/";
    CommitDataRequest();
    atCommit = Read(PrefsPath(a));
    quittingAfterCommit = a.Quitting();
    windowsAfterCommit = a.WindowCount();
    // The logout was cancelled; later the session really ends.
    a.theURL = "http://y.org/";
    SessionEnds();
  };

  EXPECT_EQ(app.Run(DefaultWindowOpener), 0);
  const QByteArray name = app.theApp.toUtf8();
  EXPECT_EQ(atCommit, "# Quillon prefs\nhttp://x.org/\t" + name + ";\nwin:0:45:960:640\n");
  EXPECT_FALSE(quittingAfterCommit) << "the session's end may still be cancelled";
  EXPECT_EQ(windowsAfterCommit, 1);
  EXPECT_EQ(Read(PrefsPath(app)), "# Quillon prefs\nhttp://y.org/\t" + name + ";\nwin:0:45:960:640\n");
  EXPECT_TRUE(messages.isEmpty());
}

// A failed write shows the box only when the user is there: at the
// commit-data request and at the session's real end the failure goes to
// standard error; a quit by the user, also after a cancelled logout, shows it.
TEST_F(SessionTest, AFailedWriteIsReportedWithoutABoxWhenNobodyIsThere) {
  struct Case {
    const char* what;
    std::function<void(SessionApp&)> end;
    int onStandardError;
    int boxes;
  };
  const Case cases[] = {
      {"commit-data request, then the session ends",
       [](SessionApp& a) {
         CommitDataRequest();
         SessionEnds();
       },
       2, 0},
      {"the session ends", [](SessionApp&) { SessionEnds(); }, 1, 0},
      {"the user closes the window after a cancelled logout",
       [](SessionApp& a) {
         CommitDataRequest();
         EXPECT_TRUE(CloseAndWait(Window1()));
       },
       1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages.clear();
    ProjectStartup([] { return new SessionApp; });
    auto& app = static_cast<SessionApp&>(App());
    app.during = [&](SessionApp& a) {
      MakeUnwritable(PrefsPath(a));
      c.end(a);
      if (!a.Quitting()) {
        ADD_FAILURE() << "still running";
        a.Quit();
      }
    };
    ::testing::internal::CaptureStderr();
    const int code = app.Run(DefaultWindowOpener);
    const QString errors = QString::fromStdString(::testing::internal::GetCapturedStderr());

    const QString path = PrefsPath(app);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(QFileInfo(path).isDir()) << "nothing may replace what is there";
    EXPECT_EQ(errors.count("Preferencesfile could not be written."), c.onStandardError) << errors.toStdString();
    EXPECT_EQ(messages, QStringList(c.boxes, "Preferencesfile could not be written."));

    ReleaseApplicationObject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(QDir(path).removeRecursively());
  }
}

}  // namespace
