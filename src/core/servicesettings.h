#pragma once
// Where the note program finds its services: the [Service] section of
// config.ini. Every key is optional; a key that is absent or holds nothing
// usable takes its built-in value, which points at a reference service on
// this computer.
//
// The program only reads this section: nothing here writes it, so a save of
// config.ini leaves it exactly as the user wrote it.
//
// A TServiceSettings is a plain value: load it once at start-up, then hand
// copies to whoever builds requests (workers may keep their own copy).

#include <QString>
#include <cstdint>

class TIniFile;

class TServiceSettings {
public:
    // All values built in.
    TServiceSettings();

    // Reads every key of [Service]; missing or unusable keys take the
    // built-in value (also when an earlier load had set them).
    void LoadSettings(const TIniFile& ini);
    // A missing file loads as all built-in values.
    void LoadFromFile(const QString& fileName);

    // Address of the note web site without a trailing "/" (one trailing "/"
    // written in the file is dropped).
    QString NoteSiteUrl() const { return FNoteSiteUrl; }
    // NoteSiteUrl + "/api/ovo13/": every note service request hangs off it.
    QString NoteServiceBaseUrl() const;
    // Sign-on base address, always ending in "/".
    QString SignOnBaseUrl() const { return FSignOnBaseUrl; }
    QString AdServiceUrl() const { return FAdServiceUrl; }
    // Address of the maker's site without a trailing "/".
    QString MakerSiteUrl() const { return FMakerSiteUrl; }
    QString SupportEmail() const { return FSupportEmail; }
    QString PushServerHost() const { return FPushServerHost; }
    uint16_t PushServerPort() const { return FPushServerPort; }
    // The pass value shared with the push server, as the four bytes it is sent as.
    uint32_t PushCommandPass() const { return FPushCommandPass; }
    // PEM file whose certificates are trusted in addition to the system's.
    QString CaCertificates() const { return FCaCertificates; }

    // Built-in values.
    static QString DefaultNoteSiteUrl();
    static QString DefaultSignOnBaseUrl();
    static QString DefaultAdServiceUrl();
    static QString DefaultMakerSiteUrl();
    static QString DefaultSupportEmail();
    static QString DefaultPushServerHost();
    static constexpr uint16_t DefaultPushServerPort = 50001;
    static constexpr uint32_t DefaultPushCommandPass = 1346981199u;
    // The certificate the reference service makes in its default data folder;
    // depends on the user's data folder, so it is looked up on each call.
    static QString DefaultCaCertificates();

private:
    QString FNoteSiteUrl;
    QString FSignOnBaseUrl;
    QString FAdServiceUrl;
    QString FMakerSiteUrl;
    QString FSupportEmail;
    QString FPushServerHost;
    uint16_t FPushServerPort = DefaultPushServerPort;
    uint32_t FPushCommandPass = DefaultPushCommandPass;
    QString FCaCertificates;
};
