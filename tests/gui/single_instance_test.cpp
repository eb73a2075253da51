// One running process per key and user, on local sockets: any key makes a
// safe socket name, a second claim of a key hands over to the first, other
// keys are independent, and a socket left by a killed process blocks nothing.
#include "desktop/SingleInstance.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include "../unit/file_support.h"

#include <gtest/gtest.h>

namespace {

// A first claim, counting the requests to come to the front.
struct First {
  explicit First(const QString& key) {
    instance.SetActivationHandler([this] { ++activations; });
    claimed = instance.Claim(key);
  }
  desktop::SingleInstance instance;
  int activations = 0;
  bool claimed = false;
};

TEST(SingleInstance, ASecondClaimOfAKeyHandsOverToTheFirst) {
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  // Application names hold whatever a file name may hold.
  const QString keys[] = {
      "quillon", "127.0.0.1:8080", "../a/b\\c:d", "C:\\Tools\\Quillon", "", QString(400, 'x'),
      QString::fromUtf8("na\xc3\xafve name\t\xe2\x82\xac"),
  };
  for (const QString& key : keys) {
    SCOPED_TRACE(key.left(40).toStdString());
    const QString name = desktop::SingleInstance::ServerName(key);
    EXPECT_EQ(QFileInfo(name).absolutePath(), runtime) << name.toStdString();
    EXPECT_TRUE(QRegularExpression("^[a-z_]+-[0-9a-f]{32}$").match(QFileInfo(name).fileName()).hasMatch())
        << name.toStdString();

    First first(key);
    ASSERT_TRUE(first.claimed);
    desktop::SingleInstance second;
    EXPECT_FALSE(second.Claim(key));
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.activations == 1; }, 5000)) << "asked to come to the front";

    desktop::SingleInstance other;
    EXPECT_TRUE(other.Claim(key + "-other"));
    // A later claim of the same key is the event to wait for: once its
    // request has come, one sent by the other key would have come too.
    desktop::SingleInstance again;
    EXPECT_FALSE(again.Claim(key));
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.activations >= 2; }, 5000));
    EXPECT_FALSE(QTest::qWaitFor([&] { return first.activations > 2; }, 200))
        << "another key brought the first to the front";
  }
}

TEST(SingleInstance, ASocketLeftByAKilledProcessDoesNotBlock) {
  const QString key = "left behind";
  ASSERT_NO_FATAL_FAILURE(test_support::MakeSocket(desktop::SingleInstance::ServerName(key)));

  First first(key);
  EXPECT_TRUE(first.claimed);
  desktop::SingleInstance second;
  EXPECT_FALSE(second.Claim(key)) << "the new process serves the name";
  EXPECT_TRUE(QTest::qWaitFor([&] { return first.activations == 1; }, 5000));
}

}  // namespace
