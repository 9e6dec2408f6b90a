/*
 * Maps the Update section of update.ini to and from the settings, reading and writing through
 * TUpdIniFile, so a save rewrites only its three keys and keeps every other line.
 */
#include "updateconfig.h"
#include "updinifile.h"

#include <QFileInfo>

namespace {
const QString kSection = QStringLiteral("Update");
}

void TUpdateConfig::LoadSettings(const TUpdIniFile* ini) {
    if (!ini) return;
    // Every key is assigned, so a key missing from the file clears the value held before.
    FUpdateUpdateRoot = ini->ReadString(kSection, QStringLiteral("UpdateRoot"), QString());
    FUpdateVersionFile = ini->ReadString(kSection, QStringLiteral("VersionFile"), QString());
    FIgnoreVersion = ini->ReadString(kSection, QStringLiteral("IgnoreVersion"), QString());
    FPublicKey = ini->ReadString(kSection, QStringLiteral("PublicKey"), QString());
    FCaCertificates = ini->ReadString(kSection, QStringLiteral("CaCertificates"), QString());
}

void TUpdateConfig::SaveSettings(TUpdIniFile* ini) const {
    if (!ini) return;
    ini->WriteString(kSection, QStringLiteral("UpdateRoot"), FUpdateUpdateRoot);
    ini->WriteString(kSection, QStringLiteral("VersionFile"), FUpdateVersionFile);
    ini->WriteString(kSection, QStringLiteral("IgnoreVersion"), FIgnoreVersion);
}

void TUpdateConfig::LoadFromFile(const QString& fileName) {
    if (!QFileInfo::exists(fileName)) return;
    TUpdIniFile ini(fileName);
    LoadSettings(&ini);
}

bool TUpdateConfig::SaveToFile(const QString& fileName) const {
    // The existing file is read first, so saving edits it in place rather than replacing it; the
    // result is whether the write succeeded.
    TUpdIniFile ini(fileName);
    SaveSettings(&ini);
    return ini.UpdateFile();
}
