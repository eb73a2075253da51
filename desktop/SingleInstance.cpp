#include "desktop/SingleInstance.h"

#include "desktop/Application.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace desktop {

namespace {
constexpr int kAnswerMs = 2000;
const QByteArray kActivate = "activate\n";

// Who runs the process: the same key of two users is two keys.
QByteArray UserIdentity() {
#ifdef Q_OS_UNIX
  return QByteArray::number(qulonglong(::geteuid()));
#else
  return qEnvironmentVariable("USERDOMAIN").toUtf8() + '\\' + qEnvironmentVariable("USERNAME").toUtf8();
#endif
}

// The lock that makes check and claim one step for starts at the same
// moment, beside the socket.
QString LockPath(const QString& serverName) {
  const QString path = QDir::isAbsolutePath(serverName) ? serverName : QDir::temp().filePath(serverName);
  return path + QStringLiteral(".lock");
}
}  // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

QString SingleInstance::ServerName(const QString& key) {
  const QByteArray hash =
      QCryptographicHash::hash(UserIdentity() + '\n' + key.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
  const QString name = QCoreApplication::applicationName().toLower() + QLatin1Char('-') + QString::fromLatin1(hash);
#ifdef Q_OS_UNIX
  // The user's own runtime folder, which no other user can reach; a plain
  // name (in the temporary folder) when its path is too long for a socket.
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  const QString path = QDir(runtime).filePath(name);
  if (!runtime.isEmpty() && QFile::encodeName(path).size() < 100) return path;
#endif
  return name;
}

bool SingleInstance::AskRunningToActivate(const QString& name) {
  QLocalSocket socket;
  socket.connectToServer(name);
  if (!socket.waitForConnected(kAnswerMs)) return false;
  socket.write(kActivate);
  socket.waitForBytesWritten(kAnswerMs);
  socket.disconnectFromServer();
  return true;
}

bool SingleInstance::Claim(const QString& key) {
  const QString name = ServerName(key);
  // Held until the server listens: two starts at the same moment must not
  // both find nobody and both serve. A lock left by a killed process is
  // recognised by its process number and taken over.
  QLockFile lock(LockPath(name));
  lock.tryLock(kAnswerMs);

  if (AskRunningToActivate(name)) return false;

  auto* server = new QLocalServer(this);
  server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server->listen(name)) {
    // Nobody answered above, so a socket under that name was left by a
    // process that ended without removing it.
    QLocalServer::removeServer(name);
    if (!server->listen(name)) {
      delete server;
      return true;
    }
  }
  server_ = server;
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* peer = server_->nextPendingConnection()) Serve(peer);
  });
  return true;
}

void SingleInstance::Serve(QLocalSocket* peer) {
  connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
  const auto answer = [this, peer] {
    if (!peer->canReadLine()) return;
    const bool activate = peer->readLine() == kActivate;
    peer->disconnectFromServer();
    if (activate && handler_) Guard(handler_);
  };
  connect(peer, &QLocalSocket::readyRead, this, answer);
  answer();
}

}  // namespace desktop
