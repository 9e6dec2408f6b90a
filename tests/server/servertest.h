#pragma once
// What the tests of pimo-server share: blocking HTTP requests against the
// running server, the program's form encoding, and accounts made through the
// sign-up request.

#include "common/serverprocess.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

struct THttpResult {
    int Status = 0; // 0 when no HTTP answer came
    QByteArray Body;
    QByteArray ContentType;
    QNetworkReply::NetworkError Error = QNetworkReply::NoError;
};

// The form encoding of the program's HTTP client: ASCII letters, digits and
// "*-._" stay, a space becomes "+", every other byte of the UTF-8 form
// becomes %XX. A field without a name is one nameless line, encoded whole.
QByteArray FormEncode(const QList<QPair<QString, QByteArray>>& fields);

// The MD5 of the password's bytes as 32 lower-case hexadecimal digits.
QString Digest(const QString& password);

// Only the server's own certificate is trusted, and nothing else.
QSslConfiguration TrustOnly(const QString& certPath);

THttpResult HttpGet(const QUrl& url, const QSslConfiguration* tls = nullptr);
THttpResult HttpPost(const QUrl& url, const QByteArray& body,
                     const QSslConfiguration* tls = nullptr,
                     const QByteArray& contentType = "application/x-www-form-urlencoded");

// Signs up over HTTPS and returns the reply code.
QByteArray SignUp(const TServerProcess& server, const QString& email, const QString& password,
                  const QString& name = QStringLiteral("Tester"));
// Signs in over HTTPS: the result code and the account number.
QPair<qint32, qint32> SignIn(const TServerProcess& server, const QString& name,
                             const QString& digest, QByteArray* raw = nullptr);

// A request written byte for byte on a plain socket: the raw answer.
QByteArray RawHttp(quint16 port, const QByteArray& request);
