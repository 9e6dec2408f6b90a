#pragma once
// What the updater's tests share: a static file server that serves a folder
// at /update/ over HTTP and HTTPS on 127.0.0.1 (any free ports, a certificate
// made at test time), a server that starts a transfer and then stalls,
// manifests built from file contents, an Ed25519 signer, and a throw-away
// program folder.

#include <QByteArray>
#include <QHttpServer>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>

namespace UpdTest {

// A certificate for 127.0.0.1 made once per test program with the openssl
// command; empty paths when that failed.
QString CertificatePath();
QString KeyPath();

struct TRequest {
    QString Path; // as asked for, with its query
    QByteArray Referer;
    QByteArray UserAgent;
    QByteArray Accept;
};

class TUpdateServer {
public:
    TUpdateServer();
    // False when a listener could not start or there is no certificate.
    bool Start();

    // The folder served at /update/.
    QString Folder() const { return FDir.filePath(QStringLiteral("update")); }
    void Put(const QString& relPath, const QByteArray& bytes) const;
    QString HttpRoot() const;  // http://127.0.0.1:<port>/update/
    QString HttpsRoot() const; // https://127.0.0.1:<port>/update/
    const QList<TRequest>& Requests() const { return FRequests; }
    QStringList RequestedPaths() const; // without their queries
    void ClearRequests() { FRequests.clear(); }

private:
    void Serve(const QHttpServerRequest& req, QHttpServerResponder&& responder);

    QTemporaryDir FDir;
    QHttpServer FHttp;
    QHttpServer FHttps;
    quint16 FHttpPort = 0;
    quint16 FHttpsPort = 0;
    QList<TRequest> FRequests;
};

// Answers every request with a header promising a large body, sends a little
// of it and then nothing more, until it is destroyed.
class TStallServer {
public:
    TStallServer();
    QString Root() const; // http://127.0.0.1:<port>/update/
    int Connections() const { return FConnections; }

private:
    QTcpServer FServer;
    int FConnections = 0;
};

struct TTestFile {
    TTestFile(const QString& src, const QString& version, const QByteArray& content,
              bool autoRun = false)
        : Src(src), Version(version), Content(content), AutoRun(autoRun) {}
    QString Src;
    QString Version;
    QByteArray Content;
    bool AutoRun = false;
    QString Md5;    // empty: the content's digest
    QString Sha256; // written only when set; "auto": the content's digest
};

QString Md5Hex(const QByteArray& bytes);
QString Sha256Hex(const QByteArray& bytes);
// A manifest as the publisher writes one (declaration, root, FILE entries).
QByteArray MakeManifest(int packVersion, const QList<TTestFile>& files, bool silent = false);

// An Ed25519 key pair made for the test.
class TSigner {
public:
    TSigner();
    ~TSigner();
    QString PublicKeyBase64() const { return FPublic; }
    QByteArray SignBase64(const QByteArray& message) const;

private:
    void* FKey = nullptr;
    QString FPublic;
};

// A throw-away program folder with update.ini.
class TProgramFolder {
public:
    QString Path() const { return FDir.path(); }
    void WriteIni(const QString& root, const QString& versionFile, const QString& ignore = {},
                  const QString& publicKey = {}, const QString& caCertificates = {}) const;
    void Put(const QString& relPath, const QByteArray& bytes) const;
    QByteArray Read(const QString& relPath) const;
    bool Exists(const QString& relPath) const;
    // Every file below the folder, relative, sorted; hidden ones included.
    QStringList Files() const;

private:
    QTemporaryDir FDir;
};

} // namespace UpdTest
