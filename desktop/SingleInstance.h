#pragma once
// One running process per key and user. The first process to claim a key
// serves it on a local socket; a later claim of the same key asks that
// process to come to the front and tells the caller to end. The socket lives
// in the user's runtime folder (a named pipe on Windows), under a name made
// from a hash of the key, so any key is safe whatever it holds.
#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;
class QLocalSocket;

namespace desktop {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  explicit SingleInstance(QObject* parent = nullptr);

  // Claims `key` for this process. False when a running process of the
  // same user holds it; that process has been asked to come to the front.
  // A socket left behind by a process that was killed does not count. When
  // no socket can be served at all, the process runs on alone (true).
  bool Claim(const QString& key);

  // Runs on the event loop when a later start of the same key asks this
  // process to come to the front.
  void SetActivationHandler(std::function<void()> handler) { handler_ = std::move(handler); }

  // The local socket's name for a key.
  static QString ServerName(const QString& key);

 private:
  static bool AskRunningToActivate(const QString& name);
  void Serve(QLocalSocket* peer);

  QLocalServer* server_ = nullptr;
  std::function<void()> handler_;
};

}  // namespace desktop
