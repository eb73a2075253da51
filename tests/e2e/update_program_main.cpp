// The program as shipped, with the requests of its update check sent to a
// server of the end-to-end tests: the first argument is that server's https
// origin, the second a PEM file of the authority that signed its
// certificate. The program itself reads no arguments.
#include "app/Startup.h"
#include "desktop/HTTPSocket.h"

#include <QFile>
#include <QSslCertificate>
#include <QUrl>

int main(int argc, char** argv) {
  if (argc >= 3) {
    const QUrl server(QString::fromLocal8Bit(argv[1]));
    desktop::HTTPSocket::SetAddressHook([server](const QUrl& url) {
      QUrl mapped = url;
      mapped.setHost(server.host());
      mapped.setPort(server.port());
      return mapped;
    });
    QFile authority(QString::fromLocal8Bit(argv[2]));
    if (authority.open(QIODevice::ReadOnly))
      desktop::HTTPSocket::SetExtraCACertificates(QSslCertificate::fromData(authority.readAll()));
  }
  return ProgramStart(argv[0]);
}
