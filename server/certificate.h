#pragma once
// The service's own TLS certificate: self-signed, made with OpenSSL at the
// first start, valid for 127.0.0.1, localhost and the addresses the service is
// reached at.

#include <QString>
#include <QStringList>

// Makes sure `certPath` holds a certificate, still valid for at least a day,
// that names every address of `addresses` (IP addresses and host names), and
// `keyPath` its private key (readable by the owner only). A certificate that
// falls short is replaced.
bool EnsureCertificate(const QString& certPath, const QString& keyPath,
                       const QStringList& addresses, QString* error);
