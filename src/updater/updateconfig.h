#pragma once
// update.ini: where the server manifest and the package's files are, which
// package version the user chose to skip, and what makes a manifest authentic.

#include <QString>

class TUpdIniFile;

class TUpdateConfig {
public:
    // URL prefix of the package's files, ending with "/".
    QString UpdateUpdateRoot() const { return FUpdateUpdateRoot; }
    void SetUpdateUpdateRoot(const QString& v) { FUpdateUpdateRoot = v; }
    // Full URL of the server manifest.
    QString UpdateVersionFile() const { return FUpdateVersionFile; }
    void SetUpdateVersionFile(const QString& v) { FUpdateVersionFile = v; }
    // Decimal text of the package version the user chose not to install.
    QString IgnoreVersion() const { return FIgnoreVersion; }
    void SetIgnoreVersion(const QString& v) { FIgnoreVersion = v; }

    // Base64 of the raw 32-byte Ed25519 key whose signature (a detached file
    // beside the manifest) makes a manifest fetched without TLS authentic.
    QString PublicKey() const { return FPublicKey; }
    void SetPublicKey(const QString& v) { FPublicKey = v; }
    // A PEM file of certificates trusted for HTTPS besides the system's.
    QString CaCertificates() const { return FCaCertificates; }
    void SetCaCertificates(const QString& v) { FCaCertificates = v; }

    // Missing keys read as empty; a null file does nothing. Saving writes the
    // three user-facing keys only: the publisher's key and certificates are
    // left as the publisher wrote them.
    void LoadSettings(const TUpdIniFile* ini);
    void SaveSettings(TUpdIniFile* ini) const;
    // Loading a missing file leaves the values as they are.
    void LoadFromFile(const QString& fileName);
    bool SaveToFile(const QString& fileName) const;

private:
    QString FUpdateUpdateRoot;
    QString FUpdateVersionFile;
    QString FIgnoreVersion;
    QString FPublicKey;
    QString FCaCertificates;
};
