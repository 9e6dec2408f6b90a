#pragma once
// The updater's HTTP client: every request carries the same Referer and
// User-Agent; HTTPS trusts the system's certificates and, where update.ini
// names a file of them, the publisher's.

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <optional>

class QNetworkRequest;

class TUpdateHttp {
public:
    TUpdateHttp();

    void SetReferer(const QString& referer) { FReferer = referer; }
    // Adds the certificates of a PEM file to those trusted for HTTPS. False
    // when the file holds none.
    bool AddCaCertificates(const QString& pemFile);

    // A GET request with the updater's headers; files also ask for any type.
    QNetworkRequest Request(const QUrl& url, bool forFile) const;
    QNetworkAccessManager* Manager() { return &FManager; }

    struct TResult {
        bool Ok = false;
        QByteArray Body;
        // Fetched over HTTPS, every hop of it, with a verified certificate.
        bool Secure = false;
        QString Error;
    };
    // Fetches `url` whole; the event loop keeps running meanwhile.
    TResult Get(const QUrl& url);

private:
    QNetworkAccessManager FManager;
    QString FReferer;
    std::optional<QSslConfiguration> FSsl; // set once the publisher's certificates are added
};
