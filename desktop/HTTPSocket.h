#pragma once
// A small HTTP client: a GET that waits for the whole reply with a time-out
// while the event loop keeps running.
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;

namespace desktop {

class HTTPSocket : public QObject {
  Q_OBJECT
 public:
  HTTPSocket();
  ~HTTPSocket() override;
  void Constructor() {}

  // While a request waits, the application keeps processing its events.
  bool Yield = false;

  // GETs the address and returns the reply's body as text (UTF-8), the
  // empty text when nothing arrived: no connection, a failed request, or no
  // progress for `timeoutSeconds`.
  QString Get(const QString& address, int timeoutSeconds);
  void Close();

  // Tests send requests elsewhere: the hook maps each address asked for to
  // the one actually requested (nullptr restores the default).
  static void SetAddressHook(std::function<QUrl(const QUrl&)> hook);

 private:
  QNetworkAccessManager* network_;
};

}  // namespace desktop
