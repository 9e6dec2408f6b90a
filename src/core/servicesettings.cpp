/*
 * Reads the [Service] section of an ini file into a settings value and checks each key before
 * keeping it. Addresses pass through IsUsableAddress, the push host through IsUsableHost, the port
 * through a range check, and the certificate path is resolved against the ini file's folder. A key
 * that fails takes its built-in value from the Default functions, which the constructor also uses.
 * LoadSettings overwrites every field on each call, so a second load never keeps a value from the
 * first.
 */
#include "servicesettings.h"

#include "inifile.h"
#include "platform/platform.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

const QString kService = QStringLiteral("Service");

// Whitespace or a control character anywhere in the value, not only at its ends, makes it
// unusable, so a key with an embedded space or tab falls back to its default.
bool HasSpaceOrControl(const QString& v) {
    for (QChar c : v)
        if (c.isSpace() || c.category() == QChar::Other_Control) return true;
    return false;
}

// An http or https address with a host; anything else cannot be requested.
bool IsUsableAddress(const QString& v) {
    if (v.isEmpty() || HasSpaceOrControl(v)) return false;
    // StrictMode makes QUrl reject malformed input instead of repairing it; a value without a
    // scheme, such as a bare host name, fails the scheme test below.
    const QUrl url(v, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

// Only one slash goes: a value ending in two slashes keeps one.
QString DropOneTrailingSlash(QString v) {
    if (v.endsWith(QLatin1Char('/'))) v.chop(1);
    return v;
}

QString ReadAddress(const TIniFile& ini, const char* key, const QString& def) {
    // Trimmed before the check, so spaces around the value in the file are allowed.
    const QString v = ini.ReadString(kService, QLatin1String(key), QString()).trimmed();
    return IsUsableAddress(v) ? v : def;
}

bool IsUsableHost(const QString& v) {
    if (v.isEmpty() || HasSpaceOrControl(v)) return false;
    QUrl url;
    // The scheme is set only so that QUrl has something to validate; with StrictMode, a host
    // holding characters a host name cannot hold makes the URL invalid.
    url.setScheme(QStringLiteral("tcp"));
    url.setHost(v, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty();
}

} // namespace

QString TServiceSettings::DefaultNoteSiteUrl() {
    return QStringLiteral("http://127.0.0.1:47080");
}
QString TServiceSettings::DefaultSignOnBaseUrl() {
    return QStringLiteral("https://127.0.0.1:47443/v3/");
}
QString TServiceSettings::DefaultAdServiceUrl() {
    return QStringLiteral("http://127.0.0.1:47080/getad.php");
}
QString TServiceSettings::DefaultMakerSiteUrl() {
    return QStringLiteral("http://127.0.0.1:47080");
}
QString TServiceSettings::DefaultSupportEmail() {
    return QStringLiteral("support@localhost");
}
QString TServiceSettings::DefaultPushServerHost() {
    return QStringLiteral("127.0.0.1");
}
QString TServiceSettings::DefaultCaCertificates() {
    return Platform::UserAppDataFolder() + QStringLiteral("/Pimo/Server/cert.pem");
}

TServiceSettings::TServiceSettings()
    : FNoteSiteUrl(DefaultNoteSiteUrl()), FSignOnBaseUrl(DefaultSignOnBaseUrl()),
      FAdServiceUrl(DefaultAdServiceUrl()), FMakerSiteUrl(DefaultMakerSiteUrl()),
      FSupportEmail(DefaultSupportEmail()), FPushServerHost(DefaultPushServerHost()),
      FCaCertificates(DefaultCaCertificates()) {}

QString TServiceSettings::NoteServiceBaseUrl() const {
    return FNoteSiteUrl + QStringLiteral("/api/ovo13/");
}

void TServiceSettings::LoadSettings(const TIniFile& ini) {
    // Every request appends to these, so the slash between them is ours to place.
    FNoteSiteUrl = DropOneTrailingSlash(ReadAddress(ini, "NoteSiteUrl", DefaultNoteSiteUrl()));
    FSignOnBaseUrl = ReadAddress(ini, "SignOnBaseUrl", DefaultSignOnBaseUrl());
    // Unlike the site addresses, a slash is added here when it is missing, so this value always
    // ends in one.
    if (!FSignOnBaseUrl.endsWith(QLatin1Char('/'))) FSignOnBaseUrl += QLatin1Char('/');
    FAdServiceUrl = ReadAddress(ini, "AdServiceUrl", DefaultAdServiceUrl());
    FMakerSiteUrl = DropOneTrailingSlash(ReadAddress(ini, "MakerSiteUrl", DefaultMakerSiteUrl()));

    const QString email = ini.ReadString(kService, QStringLiteral("SupportEmail"), {}).trimmed();
    // Only a rough check: any '@' and no spaces pass, so even "a@" is kept.
    FSupportEmail = email.contains(QLatin1Char('@')) && !HasSpaceOrControl(email)
                        ? email
                        : DefaultSupportEmail();

    const QString host = ini.ReadString(kService, QStringLiteral("PushServerHost"), {}).trimmed();
    FPushServerHost = IsUsableHost(host) ? host : DefaultPushServerHost();

    const int port = ini.ReadInteger(kService, QStringLiteral("PushServerPort"), 0);
    // A port outside 1..65535, including the 0 read for a missing key, falls back to the default.
    FPushServerPort = port >= 1 && port <= 65535 ? uint16_t(port) : DefaultPushServerPort;

    // Values above 2^31 - 1 arrive wrapped; the four bytes are what counts.
    FPushCommandPass = uint32_t(
        ini.ReadInteger(kService, QStringLiteral("PushCommandPass"), int(DefaultPushCommandPass)));

    // A relative path is taken relative to the folder of config.ini, not to
    // wherever the program happened to be started from.
    const QString ca = ini.ReadString(kService, QStringLiteral("CaCertificates"), {}).trimmed();
    // When the ini file has no name, a relative path is kept as written and resolves against the
    // current folder.
    if (ca.isEmpty())
        FCaCertificates = DefaultCaCertificates();
    else if (QDir::isRelativePath(ca) && !ini.FileName().isEmpty())
        FCaCertificates = QFileInfo(ini.FileName()).absoluteDir().filePath(ca);
    else
        FCaCertificates = ca;
}

void TServiceSettings::LoadFromFile(const QString& fileName) {
    TIniFile ini(fileName);
    LoadSettings(ini);
}
