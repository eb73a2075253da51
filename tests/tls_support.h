/*
 * Builds TLS fixtures for the tests: two certificate authorities and three server identities, plus
 * a small HTTPS server. Certificates::Get creates one shared instance on first use by running the
 * openssl tool in a temporary folder. It makes both authorities first, because each server
 * certificate is signed with an authority's key file from that folder. Server takes one Identity
 * and listens on a free local port. For each connection it gathers bytes until a request head is
 * complete, records the request line and passes the socket to the test's Answer, which may use
 * Reply to send a whole response and close the connection.
 */
#pragma once
// Certificates made by the tests themselves, and an HTTPS server on
// 127.0.0.1 that answers each request through a function the test gives.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace tls {

struct Identity {
  QSslCertificate certificate;
  QSslKey key;
};

// A certificate authority the tests trust, and server identities:
// `trusted` for 127.0.0.1 signed by that authority, `otherHost` signed by it
// for another host name, `untrusted` for 127.0.0.1 signed by an authority
// nobody trusts. Made once per process with the openssl tool.
class Certificates {
 public:
  // The function-local static is built on the first call and then shared by every later caller. If
  // any openssl step failed, the fields stay null, so callers should check Valid() before using
  // them.
  static const Certificates& Get() {
    static Certificates made;
    return made;
  }
  bool Valid() const {
    return !authority.isNull() && !trusted.certificate.isNull() && !otherHost.certificate.isNull() &&
           !untrusted.certificate.isNull();
  }
  // The authority's certificate as a PEM file (for a program started by the test).
  QString AuthorityFile() const { return dir_.filePath(QStringLiteral("ca.pem")); }

  QSslCertificate authority;
  Identity trusted;
  Identity otherHost;
  Identity untrusted;

 private:
  // Order matters here: MakeServer reads signer.pem and signer.key from dir_, so both authorities
  // must exist first. If the folder is invalid or either authority fails, the constructor returns
  // early and every field stays null. A server that fails leaves only its own Identity empty.
  Certificates() {
    if (!dir_.isValid()) return;
    if (!MakeAuthority(QStringLiteral("ca"), QStringLiteral("Quillon Test CA")) ||
        !MakeAuthority(QStringLiteral("rogue"), QStringLiteral("Rogue Test CA")))
      return;
    authority = Load(QStringLiteral("ca.pem"));
    trusted = MakeServer(QStringLiteral("trusted"), QStringLiteral("IP:127.0.0.1"), QStringLiteral("ca"));
    otherHost = MakeServer(QStringLiteral("other"), QStringLiteral("DNS:other.invalid"), QStringLiteral("ca"));
    untrusted = MakeServer(QStringLiteral("untrusted"), QStringLiteral("IP:127.0.0.1"), QStringLiteral("rogue"));
  }

  // Runs openssl inside dir_, so the bare file names in the arguments are read and written there.
  // It waits up to 30 seconds and succeeds only on a normal exit with code 0. A program that
  // cannot be started also makes waitForFinished return false.
  bool OpenSsl(const QStringList& arguments) const {
    QProcess openssl;
    openssl.setWorkingDirectory(dir_.path());
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    return openssl.waitForFinished(30000) && openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0;
  }

  // These are the arguments shared by every certificate: a new unencrypted P-256 EC key, three
  // days of validity, and name.key and name.pem as outputs. On their own they give a self-signed
  // certificate; MakeServer appends -CA and -CAkey so that the authority signs instead.
  static QStringList NewKey(const QString& name) {
    return {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
            QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
            QStringLiteral("-days"), QStringLiteral("3"), QStringLiteral("-keyout"), name + QStringLiteral(".key"),
            QStringLiteral("-out"), name + QStringLiteral(".pem")};
  }

  // CA:TRUE and keyCertSign mark the certificate as an issuer, which verification needs before it
  // accepts server certificates signed by it.
  bool MakeAuthority(const QString& name, const QString& commonName) const {
    return OpenSsl(NewKey(name) + QStringList{QStringLiteral("-subj"), QStringLiteral("/CN=") + commonName,
                                              QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                                              QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
  }

  Identity MakeServer(const QString& name, const QString& subjectAltName, const QString& signer) const {
    if (!OpenSsl(NewKey(name) + QStringList{QStringLiteral("-subj"), QStringLiteral("/CN=Quillon test server"),
                                            QStringLiteral("-addext"), QStringLiteral("subjectAltName=") + subjectAltName,
                                            QStringLiteral("-addext"), QStringLiteral("basicConstraints=CA:FALSE"),
                                            QStringLiteral("-addext"), QStringLiteral("extendedKeyUsage=serverAuth"),
                                            QStringLiteral("-CA"), signer + QStringLiteral(".pem"),
                                            QStringLiteral("-CAkey"), signer + QStringLiteral(".key")}))
      return Identity();
    QFile key(dir_.filePath(name + QStringLiteral(".key")));
    if (!key.open(QIODevice::ReadOnly)) return Identity();
    // The key is read as PEM with the EC algorithm, which matches the "-newkey ec" in NewKey.
    return {Load(name + QStringLiteral(".pem")), QSslKey(key.readAll(), QSsl::Ec)};
  }

  QSslCertificate Load(const QString& file) const {
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(dir_.filePath(file));
    // An empty list gives a default-constructed, null certificate, which Valid() treats as a
    // failure.
    return certificates.value(0);
  }

  // Holds every key and PEM file. AuthorityFile() points into it, so that path is only good while
  // this object lives.
  QTemporaryDir dir_;
};

// An HTTPS server on 127.0.0.1 with one identity. Each complete request
// head goes to `answer`, which writes to the socket (or not) as the test
// wants; the request lines are recorded.
class Server {
 public:
  using Answer = std::function<void(QSslSocket* socket, const QByteArray& requestLine)>;

  // Everything except the certificate and key comes from the default configuration. The lambda
  // captures this, so the Server must not be moved or copied after construction.
  Server(const Identity& identity, Answer answer) : answer_(std::move(answer)) {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(identity.certificate);
    config.setPrivateKey(identity.key);
    server_.setSslConfiguration(config);
    // Loops until nextPendingConnection returns null, because one signal may stand for several
    // waiting connections.
    QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, &server_, [this] {
      while (auto* socket = static_cast<QSslSocket*>(server_.nextPendingConnection())) Serve(socket);
    });
    listening_ = server_.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
  }

  bool Listening() const { return listening_; }
  quint16 Port() const { return server_.serverPort(); }
  QString Origin() const { return QStringLiteral("https://127.0.0.1:%1").arg(Port()); }
  const QStringList& Requests() const { return requests_; }
  // Counts accepted connections, not requests, so two requests on one connection count once.
  int Connections() const { return connections_; }

  // A complete reply; the connection closes after it.
  static void Reply(QSslSocket* socket, const QByteArray& status, const QByteArray& body,
                    const QByteArray& headers = QByteArray()) {
    // Extra headers are spliced in before Content-Length, so each one must end with "\r\n". A body
    // "ok" is sent with "Content-Length: 2".
    socket->write("HTTP/1.1 " + status + "\r\nContent-Type: text/javascript\r\nConnection: close\r\n" + headers +
                  "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    socket->disconnectFromHost();
  }

 private:
  void Serve(QSslSocket* socket) {
    ++connections_;
    // Parenting the socket to server_ means any socket still open is deleted along with the
    // Server.
    socket->setParent(&server_);
    QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    // The buffer is shared with the lambda, so it lives exactly as long as this connection's
    // handler.
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer] {
      buffer->append(socket->readAll());
      // Bytes accumulate across readyRead calls until the blank line that ends the head arrives.
      // Until then the handler just returns.
      const qsizetype end = buffer->indexOf("\r\n\r\n");
      if (end < 0) return;
      // Keeps only the text before the first CRLF. For example, "GET /a.js HTTP/1.1\r\nHost:
      // x\r\n\r\n" yields "GET /a.js HTTP/1.1". The whole head is then removed, so a later request
      // on the same connection starts at the buffer's front.
      const QByteArray line = buffer->left(buffer->indexOf("\r\n"));
      buffer->remove(0, end + 4);
      requests_ << QString::fromLatin1(line);
      answer_(socket, line);
    });
  }

  QSslServer server_;
  Answer answer_;
  QStringList requests_;
  int connections_ = 0;
  bool listening_ = false;
};

}  // namespace tls
