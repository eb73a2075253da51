#include "desktop/HTTPSocket.h"

#include "desktop/Application.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>

namespace desktop {

namespace {
std::function<QUrl(const QUrl&)>& AddressHook() {
  static std::function<QUrl(const QUrl&)> hook;
  return hook;
}
QList<QSslCertificate>& ExtraCACertificates() {
  static QList<QSslCertificate> certificates;
  return certificates;
}
// A redirect or two is normal for a web server; a longer chain is a loop.
constexpr int kMaximumRedirects = 5;

// The body as text, read as UTF-8. A byte that is not part of valid UTF-8
// (a Latin-1 sign in a comment, say, or a sequence cut off at the end)
// becomes U+FFFD: it costs that character alone, never the rest of the reply.
QString DecodeUtf8(const QByteArray& body) { return QString::fromUtf8(body); }
}  // namespace

HTTPSocket::HTTPSocket() : network_(new QNetworkAccessManager(this)) {}
HTTPSocket::~HTTPSocket() = default;

void HTTPSocket::SetAddressHook(std::function<QUrl(const QUrl&)> hook) { AddressHook() = std::move(hook); }

void HTTPSocket::SetExtraCACertificates(const QList<QSslCertificate>& certificates) {
  ExtraCACertificates() = certificates;
}

void HTTPSocket::ResetHooks() {
  AddressHook() = nullptr;
  ExtraCACertificates().clear();
}

QString HTTPSocket::Get(const QString& address, int timeoutSeconds) {
  QUrl url(address);
  if (AddressHook()) url = AddressHook()(url);
  if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) return {};
  Application* app = Application::Instance();
  if (app && app->Quitting()) return {};

  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setMaximumRedirectsAllowed(kMaximumRedirects);
  if (!ExtraCACertificates().isEmpty()) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(ExtraCACertificates());
    request.setSslConfiguration(tls);
  }
  // Certificate errors are never ignored: the request then fails.
  QPointer<QNetworkReply> reply = network_->get(request);
  reply->setReadBufferSize(64 * 1024);
  QByteArray body;
  bool refused = false;

  QEventLoop loop;
  const auto refuse = [&] {
    refused = true;
    if (reply) reply->abort();
    loop.quit();
  };
  // Precise timers: a coarse one may end a wait a twentieth early.
  QTimer idle;
  idle.setSingleShot(true);
  idle.setTimerType(Qt::PreciseTimer);
  idle.setInterval(qMax(1, timeoutSeconds) * 1000);
  QTimer overall;
  overall.setSingleShot(true);
  overall.setTimerType(Qt::PreciseTimer);
  overall.setInterval(qMax(1, MaximumSeconds) * 1000);
  connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
    bool known = false;
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && length > kMaximumBody) refuse();
  });
  // The time-out counts from the last data received.
  connect(reply, &QNetworkReply::readyRead, &loop, [&] {
    idle.start();
    body += reply->read(kMaximumBody + 1 - body.size());
    if (body.size() > kMaximumBody) refuse();
  });
  connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  connect(&idle, &QTimer::timeout, &loop, refuse);
  connect(&overall, &QTimer::timeout, &loop, refuse);
  idle.start();
  overall.start();
  if (!reply->isFinished()) loop.exec(Yield ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);

  QString result;
  if (reply) {
    if (!reply->isFinished()) {
      // The application is quitting.
      reply->abort();
    } else if (!refused && reply->error() == QNetworkReply::NoError) {
      const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      body += reply->read(kMaximumBody + 1 - body.size());
      if (status >= 200 && status < 300 && body.size() <= kMaximumBody) result = DecodeUtf8(body);
    }
    reply->deleteLater();
  }
  return result;
}

void HTTPSocket::Close() { network_->clearConnectionCache(); }

}  // namespace desktop
