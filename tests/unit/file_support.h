#pragma once
// Helpers shared by the file tests: raw file access and readable failure
// output for texts that hold tabs, line ends and carried-through bytes.
#include "desktop/Files.h"
#include "desktop/ProcessState.h"
#include "desktop/Services.h"

#include <QFile>
#include <QTemporaryDir>
#include <QString>
#include <QStringList>
#include <QVector>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <string>
#include <vector>

namespace test_support {

// What the preferences file holds by default and what the user is told when
// it cannot be written.
using Coords = QVector<qint64>;
inline const QString kHeader = QStringLiteral("# Quillon prefs");
inline const QString kDefaultGeometry = QStringLiteral("win:0:45:960:640");
inline const Coords kDefaultCoords{0, 45, 960, 640};
inline const QString kWriteFailed = QStringLiteral("Preferencesfile could not be written.");

// QString values as readable text for failure output: tabs, line ends
// and raw bytes carried through from a file shown as escapes.
inline std::string Txt(const QString& text) {
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t u = text[i].unicode();
    const bool kept = u >= 0xDC80 && u <= 0xDCFF && !(i > 0 && text[i - 1].isHighSurrogate());
    if (u == '\t') out += "\\t";
    else if (u == '\n') out += "\\n";
    else if (u == '\r') out += "\\r";
    else if (kept) out += QStringLiteral("\\x%1").arg(int(u - 0xDC00), 2, 16, QLatin1Char('0'));
    else out += text[i];
  }
  return out.toStdString();
}

inline std::vector<std::string> Txt(const QStringList& list) {
  std::vector<std::string> out;
  for (const QString& s : list) out.push_back(Txt(s));
  return out;
}

inline QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

inline void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(f.write(bytes), bytes.size());
}

inline unsigned Mode(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// A socket file that nobody listens on, as a killed server leaves it.
inline void MakeSocket(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(size_t(native.size()), sizeof address.sun_path) << path.toStdString();
  std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ::close(fd);
  ASSERT_EQ(bound, 0) << path.toStdString();
}

// While it lives, no file of this process may grow past `bytes`: a write
// beyond that fails with EFBIG (SIGXFSZ, which would end the process, is
// ignored meanwhile), as it fails on a full disk or over a quota. The limit
// and the signal's disposition are restored when it goes.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ok_ = ::getrlimit(RLIMIT_FSIZE, &saved_) == 0 && ::sigaction(SIGXFSZ, &ignore, &savedAction_) == 0;
    struct rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ok_ = ok_ && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::sigaction(SIGXFSZ, &savedAction_, nullptr);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool Active() const { return ok_; }

 private:
  struct rlimit saved_ {};
  struct sigaction savedAction_ {};
  bool ok_ = false;
};

// A fresh preferences folder for each test; the failure message box is
// replaced by a recorder.
class PrefsFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    desktop::SpecialFolder::SetPreferencesFolder(dir_.path());
    desktop::MessageDialog::SetHook([this](const QString& text) { messages_ << text; });
  }
  void TearDown() override { desktop::ResetProcessState(); }

  QTemporaryDir dir_;
  QStringList messages_;
};

}  // namespace test_support
