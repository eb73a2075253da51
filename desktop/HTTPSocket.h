#pragma once
// A small HTTPS client: a GET that waits for the whole reply with a time-out
// while the event loop keeps running. It talks to servers only over TLS,
// with their certificates checked, and reads a small reply at most: every
// failure, including a server that misbehaves, gives the empty text.
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;

namespace desktop {

class HTTPSocket : public QObject {
  Q_OBJECT
 public:
  // Replies longer than this are refused.
  static constexpr qint64 kMaximumBody = 1024 * 1024;

  HTTPSocket();
  ~HTTPSocket() override;
  void Constructor() {}

  // While a request waits, the application keeps processing its events.
  bool Yield = false;
  // However steadily a reply trickles in, a request ends this many seconds
  // after it started.
  int MaximumSeconds = 30;

  // GETs an https address and returns the reply's body as text (read as
  // UTF-8, each byte that is not valid UTF-8 taken as U+FFFD), the empty
  // text when nothing usable arrived: another scheme, no connection, a
  // certificate that does not check out, a redirect to a less safe scheme
  // or in a loop, a status other than success, a body larger than
  // kMaximumBody, no data for `timeoutSeconds`, or the request still
  // running after MaximumSeconds.
  QString Get(const QString& address, int timeoutSeconds);
  // Closes the connection kept for further requests.
  void Close();

  // Tests send requests elsewhere: the hook maps each address asked for to
  // the one actually requested (nullptr restores the default).
  static void SetAddressHook(std::function<QUrl(const QUrl&)> hook);
  // Certificate authorities trusted besides the system's (tests trust the
  // one that signed their servers' certificates); empty restores the
  // system's alone.
  static void SetExtraCACertificates(const QList<QSslCertificate>& certificates);
  // Restores both of the above (tests, between cases).
  static void ResetHooks();

 private:
  QNetworkAccessManager* network_;
};

}  // namespace desktop
