#include "desktop/HTTPSocket.h"

#include "desktop/Application.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

namespace desktop {

namespace {
std::function<QUrl(const QUrl&)>& AddressHook() {
  static std::function<QUrl(const QUrl&)> hook;
  return hook;
}
constexpr qint64 kMaxBody = 4 * 1024 * 1024;
}  // namespace

HTTPSocket::HTTPSocket() : network_(new QNetworkAccessManager(this)) {}
HTTPSocket::~HTTPSocket() = default;

void HTTPSocket::SetAddressHook(std::function<QUrl(const QUrl&)> hook) { AddressHook() = std::move(hook); }

QString HTTPSocket::Get(const QString& address, int timeoutSeconds) {
  QUrl url(address);
  if (AddressHook()) url = AddressHook()(url);
  if (!url.isValid()) return {};
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  QPointer<QNetworkReply> reply = network_->get(request);
  QByteArray body;
  bool tooLarge = false;

  QEventLoop loop;
  QTimer idle;
  idle.setSingleShot(true);
  idle.setInterval(qMax(1, timeoutSeconds) * 1000);
  // The time-out counts from the last data received.
  connect(reply, &QNetworkReply::readyRead, &loop, [&] {
    idle.start();
    body += reply->readAll();
    if (body.size() > kMaxBody) {
      tooLarge = true;
      reply->abort();
    }
  });
  connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  connect(&idle, &QTimer::timeout, &loop, [&] {
    if (reply) reply->abort();
    loop.quit();
  });
  idle.start();
  Application* app = Application::Instance();
  if (!(app && app->Quitting()) && reply && !reply->isFinished()) {
    loop.exec(Yield ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
  }
  QString result;
  if (reply) {
    if (reply->isFinished() && !tooLarge && reply->error() == QNetworkReply::NoError) {
      body += reply->readAll();
      result = QString::fromUtf8(body);
    } else if (!reply->isFinished()) {
      reply->abort();
    }
    reply->deleteLater();
  }
  return result;
}

void HTTPSocket::Close() {}

}  // namespace desktop
