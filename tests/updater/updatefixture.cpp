/*
 * Backs the updater tests with local servers, manifests, keys and program folders. TUpdateServer
 * sends every request on both its HTTP and its HTTPS listener to one handler, which logs it and
 * returns the matching file from the update folder inside its own temporary directory. HTTPS uses
 * a certificate that the openssl command makes once per test program and caches, so Start must run
 * before the roots are used. TStallServer promises a large body and sends only a little of it.
 * MakeManifest turns TTestFile lists into FILELIST XML with digests taken from the contents,
 * TSigner holds an Ed25519 key through OpenSSL, and TProgramFolder writes update.ini and files
 * into a temporary folder.
 */
#include "updatefixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpSocket>
#include <QXmlStreamWriter>

#include <openssl/evp.h>

namespace UpdTest {

namespace {

// A function-local static, so the directory is created on first use and lasts until the program
// exits; the certificate and key share it.
QTemporaryDir& CertDir() {
    static QTemporaryDir dir;
    return dir;
}

bool MakeCertificate() {
    // -1 means not tried, 0 failed, 1 made. A failure is cached too, so openssl runs at most once.
    static int made = -1;
    if (made >= 0) return made == 1;
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                   "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                   "subjectAltName=IP:127.0.0.1,DNS:localhost", "-keyout",
                   CertDir().filePath("key.pem"), "-out", CertDir().filePath("cert.pem")});
    // A timeout or a non-zero exit counts as failure.
    made = openssl.waitForFinished(30000) && openssl.exitCode() == 0 ? 1 : 0;
    // Merged channels make readAll include openssl's error text.
    if (!made) qWarning("openssl could not make a certificate: %s", openssl.readAll().constData());
    return made == 1;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    // Creates the parent folders first, e.g. Sound for "Sound/Meow.mp3". A failed open or a short
    // write aborts the test program through qFatal.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

} // namespace

QString CertificatePath() {
    // Empty when openssl failed, so Start then cannot open the file and returns false.
    return MakeCertificate() ? CertDir().filePath("cert.pem") : QString();
}

QString KeyPath() {
    return MakeCertificate() ? CertDir().filePath("key.pem") : QString();
}

TUpdateServer::TUpdateServer() {
    // Made in the constructor, so Put works before Start.
    QDir().mkpath(Folder());
    auto handler = [this](const QHttpServerRequest& req, QHttpServerResponder&& responder) {
        Serve(req, std::move(responder));
    };
    // No routes are registered, so every request reaches Serve through the missing handler. HTTP
    // and HTTPS share it and the request log.
    FHttp.setMissingHandler(handler);
    FHttps.setMissingHandler(handler);
}

bool TUpdateServer::Start() {
    QFile certFile(CertificatePath()), keyFile(KeyPath());
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) return false;
    // sslSetup comes before listen. The key type is Ec to match the openssl -newkey ec key.
    FHttps.sslSetup(QSslCertificate(certFile.readAll()), QSslKey(keyFile.readAll(), QSsl::Ec));
    // Port 0 lets the system choose a free port; a failed listen leaves 0, which makes Start
    // return false.
    FHttpPort = FHttp.listen(QHostAddress::LocalHost, 0);
    FHttpsPort = FHttps.listen(QHostAddress::LocalHost, 0);
    return FHttpPort != 0 && FHttpsPort != 0;
}

void TUpdateServer::Put(const QString& relPath, const QByteArray& bytes) const {
    WriteFile(Folder() + QLatin1Char('/') + relPath, bytes);
}

QString TUpdateServer::HttpRoot() const {
    // Before Start the port is 0.
    return QStringLiteral("http://127.0.0.1:%1/update/").arg(FHttpPort);
}

QString TUpdateServer::HttpsRoot() const {
    return QStringLiteral("https://127.0.0.1:%1/update/").arg(FHttpsPort);
}

QStringList TUpdateServer::RequestedPaths() const {
    QStringList paths;
    for (const TRequest& r : FRequests)
        paths << r.Path.section(QLatin1Char('?'), 0, 0);
    return paths;
}

void TUpdateServer::Serve(const QHttpServerRequest& req, QHttpServerResponder&& responder) {
    const QUrl url = req.url();
    // Logged before any check, so requests that end in 404 are recorded too.
    FRequests.append({url.path() + (url.hasQuery() ? "?" + url.query() : QString()),
                      req.value("Referer"), req.value("User-Agent"), req.value("Accept")});
    const QString prefix = QStringLiteral("/update/");
    // "/update/sound/meow.mp3" gives "sound/meow.mp3". For paths outside the prefix the result is
    // meaningless, but the prefix check below rejects them.
    const QString rel = url.path().mid(prefix.size());
    QFile file(Folder() + QLatin1Char('/') + rel);
    // Outside /update/, containing "..", not a regular file, or unreadable: each of these gets
    // 404.
    if (!url.path().startsWith(prefix) || rel.contains(QLatin1String("..")) ||
        !QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly)) {
        responder.write(QHttpServerResponder::StatusCode::NotFound);
        return;
    }
    responder.write(file.readAll(), "application/octet-stream");
}

TStallServer::TStallServer() {
    FServer.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&FServer, &QTcpServer::newConnection, &FServer, [this] {
        // Drains every pending connection, since one signal can stand for several.
        while (QTcpSocket* s = FServer.nextPendingConnection()) {
            ++FConnections;
            // With the socket as context, the connection ends when the socket is destroyed;
            // sockets are children of the server and go with it.
            QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
                s->readAll();
                // The flag keeps later reads on the same socket, such as a request arriving in
                // pieces, from sending a second header.
                if (s->property("answered").toBool()) return;
                s->setProperty("answered", true);
                s->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                         "Content-Length: 1000000\r\n\r\n");
                // 4096 of the promised 1000000 bytes, so the client keeps waiting for 995904 more
                // that never come.
                s->write(QByteArray(4096, 'x'));
            });
        }
    });
}

QString TStallServer::Root() const {
    return QStringLiteral("http://127.0.0.1:%1/update/").arg(FServer.serverPort());
}

QString Md5Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QString Sha256Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QByteArray MakeManifest(int packVersion, const QList<TTestFile>& files, bool silent) {
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement("FILELIST");
    xml.writeAttribute("FileCount", QString::number(files.size()));
    xml.writeAttribute("PackVersion", QString::number(packVersion));
    // "UpdateSilent" follows the silent argument. "NecessaryUpdate" and each file's "SlientUpdate"
    // are always N.
    xml.writeAttribute("UpdateSilent", silent ? "Y" : "N");
    xml.writeAttribute("NecessaryUpdate", "N");
    for (const TTestFile& f : files) {
        xml.writeStartElement("FILE");
        xml.writeTextElement("srcFile", f.Src);
        // srcFile and DestFile are both Src, so each file installs under its own name.
        xml.writeTextElement("DestFile", f.Src);
        xml.writeTextElement("FileVersion", f.Version);
        xml.writeTextElement("FileSize", QString::number(f.Content.size()));
        xml.writeTextElement("SlientUpdate", "N");
        xml.writeTextElement("AutoRun", f.AutoRun ? "Y" : "N");
        // A set Md5 replaces the computed digest, so a test can write a mismatching value.
        xml.writeTextElement("MD5Value", f.Md5.isEmpty() ? Md5Hex(f.Content) : f.Md5);
        // SHA256Value appears only when Sha256 is set; "auto" computes it from the content.
        if (!f.Sha256.isEmpty())
            xml.writeTextElement(
                "SHA256Value", f.Sha256 == QLatin1String("auto") ? Sha256Hex(f.Content) : f.Sha256);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

TSigner::TSigner() {
    EVP_PKEY* key = nullptr;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    // When key generation fails, FKey stays null and FPublic empty.
    if (ctx && EVP_PKEY_keygen_init(ctx) == 1) EVP_PKEY_keygen(ctx, &key);
    EVP_PKEY_CTX_free(ctx);
    FKey = key;
    // An Ed25519 public key is 32 raw bytes, giving 44 Base64 characters.
    unsigned char raw[32];
    size_t len = sizeof raw;
    if (key && EVP_PKEY_get_raw_public_key(key, raw, &len) == 1)
        FPublic =
            QString::fromLatin1(QByteArray(reinterpret_cast<char*>(raw), int(len)).toBase64());
}

TSigner::~TSigner() {
    EVP_PKEY_free(static_cast<EVP_PKEY*>(FKey));
}

// Ed25519 signs in one step with no digest argument. The 64-byte signature becomes 88 Base64
// characters, and any failure gives an empty result.
QByteArray TSigner::SignBase64(const QByteArray& message) const {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned char sig[64];
    size_t len = sizeof sig;
    QByteArray out;
    if (EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, static_cast<EVP_PKEY*>(FKey)) == 1 &&
        EVP_DigestSign(ctx, sig, &len, reinterpret_cast<const unsigned char*>(message.constData()),
                       size_t(message.size())) == 1)
        out = QByteArray(reinterpret_cast<char*>(sig), int(len)).toBase64();
    EVP_MD_CTX_free(ctx);
    return out;
}

void TProgramFolder::WriteIni(const QString& root, const QString& versionFile,
                              const QString& ignore, const QString& publicKey,
                              const QString& caCertificates) const {
    // IgnoreVersion is always written, blank when ignore is empty. PublicKey and CaCertificates
    // lines appear only when their values are set.
    QString text = QStringLiteral("[Update]\nUpdateRoot=%1\nVersionFile=%2\nIgnoreVersion=%3\n")
                       .arg(root, versionFile, ignore);
    if (!publicKey.isEmpty()) text += QStringLiteral("PublicKey=") + publicKey + "\n";
    if (!caCertificates.isEmpty())
        text += QStringLiteral("CaCertificates=") + caCertificates + "\n";
    Put(QStringLiteral("update.ini"), text.toUtf8());
}

void TProgramFolder::Put(const QString& relPath, const QByteArray& bytes) const {
    WriteFile(FDir.filePath(relPath), bytes);
}

QByteArray TProgramFolder::Read(const QString& relPath) const {
    QFile f(FDir.filePath(relPath));
    // A missing file reads as empty, so comparisons with expected content fail rather than throw.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool TProgramFolder::Exists(const QString& relPath) const {
    return QFileInfo::exists(FDir.filePath(relPath));
}

QStringList TProgramFolder::Files() const {
    QStringList files;
    // Hidden and System flags include dot-files. The relative, sorted list lets tests compare
    // folder contents in any order.
    QDirIterator it(FDir.path(), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(FDir.path()).relativeFilePath(it.next());
    files.sort();
    return files;
}

} // namespace UpdTest
