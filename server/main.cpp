// pimo-server: the self-hostable note service of Pimo Note. Without a command
// it serves; "add-account" and "add-note" work on its data folder and end.

#include "certificate.h"
#include "credentials.h"
#include "httpgate.h"
#include "pushserver.h"
#include "quitsignal.h"
#include "serverstore.h"
#include "webservice.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHttpServer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QStandardPaths>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

// A port of 0 lets the system pick a free one; Serve reports the actual ports once listening.
constexpr quint16 DefaultHttpPort = 47080;
constexpr quint16 DefaultHttpsPort = 47443;
constexpr quint16 DefaultPushPort = 50001;
// Used when --push-pass is not given and handed to TPushServer as is.
constexpr quint32 DefaultPushPass = 1346981199u;
constexpr double DefaultPushIdleSeconds = 350;
// The gates refuse larger request bodies with 413 before the HTTP server reads them.
constexpr qint64 BodyCap = 8 * 1024 * 1024;
// add-note reads the whole file into memory, so larger files are refused first.
constexpr qint64 MaxAttachment = 64 * 1024 * 1024;

// Returns the exit code, so that callers can end with "return Fail(...)".
int Fail(const QString& text) {
    std::fprintf(stderr, "pimo-server: %s\n", qPrintable(text));
    return 1;
}

// Flushed at once, so a process reading stdout sees the ready line or the new id without waiting.
void Print(const QString& line) {
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

struct TOptions {
    QString DataDir;
    QHostAddress Listen = QHostAddress(QHostAddress::LocalHost);
    // Keeps the address as typed for messages, while Listen holds the parsed form.
    QString ListenText = QStringLiteral("127.0.0.1");
    quint16 HttpPort = DefaultHttpPort;
    quint16 HttpsPort = DefaultHttpsPort;
    quint16 PushPort = DefaultPushPort;
    QString CertPath, KeyPath;
    quint32 PushPass = DefaultPushPass;
    // 350 seconds become 350000 ms.
    int PushIdleMs = int(DefaultPushIdleSeconds * 1000);
    QString PublicAddress;
    QString Command;
    QString Email, Password, File, Text;
    // 0 means no --type was given; AddNote then refuses to run.
    int NoteType = 0;
    bool HasText = false;
};

std::optional<quint16> ParsePort(const QString& text) {
    bool ok = false;
    // toUInt fails on negative or non-numeric text; 70000 parses but exceeds 65535 and is refused.
    const uint port = text.toUInt(&ok);
    if (!ok || port > 65535) return std::nullopt;
    return quint16(port);
}

// Reads the command line into `o`; returns an error text, or an empty one.
QString ParseOptions(const QCommandLineParser& p, TOptions& o) {
    const QStringList positional = p.positionalArguments();
    if (positional.size() > 1)
        return QStringLiteral("one command at most, not \"%1\"")
            .arg(positional.join(QLatin1Char(' ')));
    // An empty command means serving.
    o.Command = positional.value(0);
    if (!o.Command.isEmpty() && o.Command != QLatin1String("add-account") &&
        o.Command != QLatin1String("add-note"))
        return QStringLiteral("unknown command \"%1\" (add-account, add-note)").arg(o.Command);

    o.DataDir = p.isSet(QStringLiteral("data"))
                    ? p.value(QStringLiteral("data"))
                    : QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                          QStringLiteral("/Pimo/Server");
    // A relative folder is resolved against the working folder at start and cleaned, so
    // "data/../x" becomes "<cwd>/x".
    o.DataDir = QDir::cleanPath(QDir::current().absoluteFilePath(o.DataDir));

    if (p.isSet(QStringLiteral("listen"))) {
        o.ListenText = p.value(QStringLiteral("listen")).trimmed();
        // QHostAddress parses no host names, so "localhost" is mapped by hand to the IPv4
        // loopback; any other name gives a null address and an error.
        o.Listen = o.ListenText.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
                       ? QHostAddress(QHostAddress::LocalHost)
                       : QHostAddress(o.ListenText);
        if (o.Listen.isNull())
            return QStringLiteral("--listen needs an IP address, not \"%1\"").arg(o.ListenText);
    }
    // Lets the three port options share one parse and one error text.
    const struct {
        const char* Name;
        quint16* Port;
    } ports[] = {
        {"http-port", &o.HttpPort}, {"https-port", &o.HttpsPort}, {"push-port", &o.PushPort}};
    for (const auto& port : ports) {
        const QString name = QLatin1String(port.Name);
        if (!p.isSet(name)) continue;
        const auto value = ParsePort(p.value(name));
        if (!value) return QStringLiteral("--%1 needs a port number from 0 to 65535").arg(name);
        *port.Port = *value;
    }
    // Either both or neither, so a certificate never pairs with the default key or the reverse.
    if (p.isSet(QStringLiteral("cert")) != p.isSet(QStringLiteral("key")))
        return QStringLiteral("--cert and --key go together");
    // The default paths sit in the data folder; Serve compares against exactly these strings to
    // decide whether to make the certificate itself.
    o.CertPath = p.isSet(QStringLiteral("cert"))
                     ? QFileInfo(p.value(QStringLiteral("cert"))).absoluteFilePath()
                     : o.DataDir + QStringLiteral("/cert.pem");
    o.KeyPath = p.isSet(QStringLiteral("key"))
                    ? QFileInfo(p.value(QStringLiteral("key"))).absoluteFilePath()
                    : o.DataDir + QStringLiteral("/key.pem");
    if (p.isSet(QStringLiteral("push-pass"))) {
        bool ok = false;
        const qint64 pass = p.value(QStringLiteral("push-pass")).toLongLong(&ok);
        // Accepts the signed and unsigned 32-bit ranges alike; -1 is cast to 4294967295.
        if (!ok || pass < -2147483648LL || pass > 4294967295LL)
            return QStringLiteral("--push-pass needs a 32-bit number");
        o.PushPass = quint32(pass);
    }
    if (p.isSet(QStringLiteral("push-idle-timeout"))) {
        bool ok = false;
        const double seconds = p.value(QStringLiteral("push-idle-timeout")).toDouble(&ok);
        // Between 50 ms and a day; 86400 s gives 86400000 ms, which still fits an int.
        if (!ok || seconds < 0.05 || seconds > 24 * 3600)
            return QStringLiteral("--push-idle-timeout needs a number of seconds");
        o.PushIdleMs = int(seconds * 1000);
    }
    o.PublicAddress = p.value(QStringLiteral("public-address")).trimmed();
    o.Email = p.value(QStringLiteral("email")).trimmed();
    o.Password = p.value(QStringLiteral("password"));
    o.File = p.value(QStringLiteral("file"));
    o.HasText = p.isSet(QStringLiteral("text"));
    o.Text = p.value(QStringLiteral("text"));
    if (p.isSet(QStringLiteral("type"))) {
        const QString type = p.value(QStringLiteral("type"));
        // Only the exact texts "1" and "2" pass, so "01" or " 2" are refused.
        if (type != QLatin1String("1") && type != QLatin1String("2"))
            return QStringLiteral("--type is 1 (audio) or 2 (handwritten picture)");
        o.NoteType = type.toInt();
    }
    return QString();
}

bool PrepareDataDir(const QString& dir, QString* error) {
    QFileInfo info(dir);
    if (!info.exists()) {
        // mkpath also creates missing parent folders.
        if (!QDir().mkpath(dir)) {
            *error = QStringLiteral("cannot create the data folder %1").arg(dir);
            return false;
        }
        // Accounts and notes of every user live here.
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                       QFileDevice::ExeOwner);
        info.refresh();
    }
    // The store database and the default certificate files are created inside, so the folder must
    // allow listing, reading and writing.
    if (!info.isDir() || !info.isReadable() || !info.isWritable() || !info.isExecutable()) {
        *error = QStringLiteral("the data folder %1 is not a folder this user can read and "
                                "write")
                     .arg(dir);
        return false;
    }
    return true;
}

// A wildcard address names no reachable host, so Serve leaves it out of the certificate and the
// push address.
bool IsWildcard(const QHostAddress& address) {
    return address == QHostAddress(QHostAddress::AnyIPv4) ||
           address == QHostAddress(QHostAddress::AnyIPv6) ||
           address == QHostAddress(QHostAddress::Any);
}

// Stores the same MD5 digest that clients send to sign on, and prints the new account id on
// stdout.
int AddAccount(TServerStore& store, const TOptions& o) {
    if (o.Email.isEmpty() || o.Password.isEmpty())
        return Fail(QStringLiteral("add-account needs --email and --password"));
    // Beyond being non-empty, the address is only checked for an '@'.
    if (!o.Email.contains(QLatin1Char('@')))
        return Fail(QStringLiteral("\"%1\" is not an e-mail address").arg(o.Email));
    TNewAccount account;
    account.Email = o.Email;
    account.Digest = PasswordDigest(o.Password);
    account.RegFrom = QStringLiteral("pimo-server add-account");
    qint64 userId = 0;
    switch (store.AddAccount(account, &userId)) {
    case TServerStore::TAddResult::Added:
        Print(QString::number(userId));
        return 0;
    case TServerStore::TAddResult::Exists:
        return Fail(
            QStringLiteral("an account with the e-mail address %1 exists already").arg(o.Email));
    case TServerStore::TAddResult::Failed:
        // Breaks out to the message built from the store's last error.
        break;
    }
    return Fail(QStringLiteral("the account could not be stored: %1").arg(store.LastError()));
}

int AddNote(TServerStore& store, const TOptions& o) {
    if (o.Email.isEmpty() || o.NoteType == 0 || o.File.isEmpty())
        return Fail(QStringLiteral("add-note needs --email, --type 1|2 and --file"));
    // An id of 0 means no account has that address.
    const qint64 userId = store.FindAccount(o.Email);
    if (userId == 0)
        return Fail(QStringLiteral("there is no account with the e-mail address %1").arg(o.Email));
    QFile file(o.File);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(QStringLiteral("cannot read %1: %2").arg(o.File, file.errorString()));
    // The size is checked before reading, so an oversized file is never loaded.
    if (file.size() > MaxAttachment)
        return Fail(
            QStringLiteral("%1 is larger than %2 MiB").arg(o.File).arg(MaxAttachment >> 20));
    const QByteArray content = file.readAll();
    // An empty recording or picture is refused.
    if (content.isEmpty()) return Fail(QStringLiteral("%1 is empty").arg(o.File));
    const auto id = store.AddAttachedNote(userId, o.NoteType, content, o.Text);
    if (!id) return Fail(QStringLiteral("the note could not be stored: %1").arg(store.LastError()));
    Print(*id);
    return 0;
}

// Loads the certificate chain and key for the HTTPS listener.
std::optional<QSslConfiguration> LoadTls(const TOptions& o, QString* error) {
    const auto chain = QSslCertificate::fromPath(o.CertPath, QSsl::Pem);
    if (chain.isEmpty()) {
        *error = QStringLiteral("no certificate in %1").arg(o.CertPath);
        return std::nullopt;
    }
    QFile keyFile(o.KeyPath);
    if (!keyFile.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the key %1: %2").arg(o.KeyPath, keyFile.errorString());
        return std::nullopt;
    }
    const QByteArray pem = keyFile.readAll();
    QSslKey key;
    // The PEM text does not tell the key type here, so EC, RSA and DSA are tried in turn and the
    // first key that parses is kept.
    for (auto algorithm : {QSsl::Ec, QSsl::Rsa, QSsl::Dsa}) {
        key = QSslKey(pem, algorithm, QSsl::Pem);
        if (!key.isNull()) break;
    }
    if (key.isNull()) {
        *error = QStringLiteral("%1 holds no private key this server can read").arg(o.KeyPath);
        return std::nullopt;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    // TLS 1.2 is the lowest version accepted, and clients are not asked for certificates.
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    return tls;
}

int Serve(QCoreApplication& app, TServerStore& store, const TOptions& o) {
    // Only files at the default paths are made or replaced; a --cert elsewhere is loaded as it is.
    const bool ownCertificate = o.CertPath == o.DataDir + QStringLiteral("/cert.pem") &&
                                o.KeyPath == o.DataDir + QStringLiteral("/key.pem");
    QString error;
    if (ownCertificate) {
        // Loopback names are always included, plus a specific listen address and the public
        // address when given.
        QStringList names = {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")};
        if (!IsWildcard(o.Listen)) names << o.Listen.toString();
        if (!o.PublicAddress.isEmpty()) names << o.PublicAddress;
        if (!EnsureCertificate(o.CertPath, o.KeyPath, names, &error)) return Fail(error);
    }
    // Runs for made and supplied certificates alike, so an unreadable pair stops the start.
    const auto tls = LoadTls(o, &error);
    if (!tls) return Fail(error);

    auto listenError = [&](const char* what, quint16 port, const QString& why) {
        return Fail(QStringLiteral("cannot listen for %1 on %2 port %3: %4")
                        .arg(QLatin1String(what), o.Listen.toString())
                        .arg(port)
                        .arg(why));
    };
    QHttpServer http;
    QHttpServer https;
    // Both gates share the body cap; only the second speaks TLS.
    auto httpGate = std::make_unique<THttpGate>(BodyCap, std::nullopt);
    auto httpsGate = std::make_unique<THttpGate>(BodyCap, tls);
    // An early return here deletes both gates through their unique_ptr, since no server owns them
    // yet.
    if (!httpGate->listen(o.Listen, o.HttpPort))
        return listenError("HTTP", o.HttpPort, httpGate->errorString());
    if (!httpsGate->listen(o.Listen, o.HttpsPort))
        return listenError("HTTPS", o.HttpsPort, httpsGate->errorString());
    // Read back after listening, so that a port of 0 is reported as the port actually bound.
    const quint16 httpPort = httpGate->serverPort();
    const quint16 httpsPort = httpsGate->serverPort();
    // Each HTTP server owns its listener from here on; one server per
    // listener keeps the sign-on service off plain HTTP.
    http.bind(httpGate.release());
    https.bind(httpsGate.release());

    // A public address wins; otherwise a specific listen address is used, and a wildcard gives an
    // empty text.
    QString pushAddress =
        o.PublicAddress.isEmpty() && !IsWildcard(o.Listen) ? o.Listen.toString() : o.PublicAddress;
    // The program reads the push address as a dotted IPv4 address.
    if (QHostAddress(pushAddress).protocol() != QAbstractSocket::IPv4Protocol) pushAddress.clear();
    TWebService service(store, {o.DataDir, pushAddress});
    service.AddRoutes(http, false);
    // The flag tells the routes which listener they serve, so that the HTTPS server gets routes
    // the HTTP one does not.
    service.AddRoutes(https, true);

    // Push connections sign on through the same store check as the web service.
    TPushServer push(o.PushPass, o.PushIdleMs,
                     [&store](qint64 account, const QString& name, const QString& digest) {
                         return store.CheckLogin(account, name, digest);
                     });
    if (!push.listen(o.Listen, o.PushPort))
        return listenError("the push server", o.PushPort, push.errorString());

    QuitOnSignals(app);
    // The ports printed are the bound ones, so a caller that asked for port 0 learns where to
    // connect.
    Print(QStringLiteral("pimo-server ready http=%1 https=%2 push=%3 cert=%4")
              .arg(httpPort)
              .arg(httpsPort)
              .arg(push.serverPort())
              .arg(o.CertPath));
    return app.exec();
}

} // namespace

// Parses the options, prepares the data folder and opens the store before choosing what to run, so
// both commands and serving use the same database file.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pimo-server"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PIMO_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The Pimo Note service: notes, sign-on, push server, pages and update files.\n"
        "Commands: add-account --email E --password P; add-note --email E --type 1|2 "
        "--file PATH [--text TEXT]."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({
        {QStringLiteral("data"),
         QStringLiteral("Data folder (default $XDG_DATA_HOME/Pimo/Server)."),
         QStringLiteral("DIR")},
        {QStringLiteral("listen"), QStringLiteral("Address to listen on (default 127.0.0.1)."),
         QStringLiteral("ADDR")},
        {QStringLiteral("http-port"), QStringLiteral("HTTP port (default 47080; 0 any free port)."),
         QStringLiteral("N")},
        {QStringLiteral("https-port"), QStringLiteral("HTTPS port (default 47443)."),
         QStringLiteral("N")},
        {QStringLiteral("push-port"), QStringLiteral("Push server port (default 50001)."),
         QStringLiteral("N")},
        {QStringLiteral("cert"),
         QStringLiteral("TLS certificate (PEM); default DIR/cert.pem, made at the first start."),
         QStringLiteral("FILE")},
        {QStringLiteral("key"), QStringLiteral("Private key of --cert (PEM)."),
         QStringLiteral("FILE")},
        {QStringLiteral("push-pass"),
         QStringLiteral("Pass value of push frames (default 1346981199)."), QStringLiteral("N")},
        {QStringLiteral("push-idle-timeout"),
         QStringLiteral("Seconds after which a silent push connection is dropped (default 350)."),
         QStringLiteral("SECONDS")},
        {QStringLiteral("public-address"),
         QStringLiteral("Address the clients reach this server at (push address and certificate)."),
         QStringLiteral("ADDR")},
        {QStringLiteral("email"),
         QStringLiteral("add-account, add-note: the account's e-mail address."),
         QStringLiteral("E")},
        {QStringLiteral("password"), QStringLiteral("add-account: the password."),
         QStringLiteral("P")},
        {QStringLiteral("type"), QStringLiteral("add-note: 1 audio, 2 handwritten picture."),
         QStringLiteral("1|2")},
        {QStringLiteral("file"), QStringLiteral("add-note: the recording or picture."),
         QStringLiteral("PATH")},
        {QStringLiteral("text"), QStringLiteral("add-note: the note's text."),
         QStringLiteral("TEXT")},
    });
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("add-account or add-note (none: serve)."),
                                 QStringLiteral("[command]"));
    // parse() rather than process(), so that an option error takes the same Fail path and exit
    // code as other errors.
    if (!parser.parse(app.arguments())) return Fail(parser.errorText());
    // showHelp and showVersion end the process themselves.
    if (parser.isSet(QStringLiteral("help"))) parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version"))) parser.showVersion();

    TOptions options;
    const QString error = ParseOptions(parser, options);
    if (!error.isEmpty()) return Fail(error);
    QString why;
    if (!PrepareDataDir(options.DataDir, &why)) return Fail(why);
    TServerStore store;
    // The database lives at a fixed name inside the data folder.
    if (!store.Open(options.DataDir + QStringLiteral("/pimo-server.db"), &why)) return Fail(why);

    if (options.Command == QLatin1String("add-account")) return AddAccount(store, options);
    if (options.Command == QLatin1String("add-note")) return AddNote(store, options);
    return Serve(app, store, options);
}
