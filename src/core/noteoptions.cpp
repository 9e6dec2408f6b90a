#include "noteoptions.h"

#include "inifile.h"
#include "platform/platform.h"

#include <QRegularExpression>

namespace {

const QString kConfig = QStringLiteral("config");
const QString kGeneral = QStringLiteral("General");

bool IsLegacyDigest(const QString& v) {
    static const QRegularExpression re(QStringLiteral("^[0-9A-Fa-f]{32}$"));
    return re.match(v).hasMatch();
}

// The stored credential: a bare 32-digit digest comes from an older
// installation and is used as it is; anything else must be our protected form.
QString ReadProtected(const QString& stored) {
    if (stored.isEmpty() || IsLegacyDigest(stored)) return stored;
    QByteArray plain;
    if (!Platform::UnprotectSecret(stored, &plain)) return QString();
    return QString::fromUtf8(plain);
}

QString WriteProtected(const QString& value) {
    return value.isEmpty() ? QString() : Platform::ProtectSecret(value.toUtf8());
}

} // namespace

void TNoteOptions::LoadSettings(const TIniFile* ini) {
    if (!ini) return;
    const QString pass = ReadProtected(ini->ReadString(kConfig, QStringLiteral("UserPass"), {}));
    QWriteLocker l(&FLock);
    FconfigLanguage =
        ini->ReadString(kConfig, QStringLiteral("Language"), QStringLiteral("Chinese"));
    FconfigAffId = ini->ReadString(kConfig, QStringLiteral("AffId"), {});
    FconfigPcID = ini->ReadString(kConfig, QStringLiteral("PcID"), {});
    FconfigUserID = ini->ReadString(kConfig, QStringLiteral("UserID"), {});
    FconfigUserName = ini->ReadString(kConfig, QStringLiteral("UserName"), {});
    FconfigUserPass = pass;
    FconfigRefererID = ini->ReadString(kConfig, QStringLiteral("RefererID"), {});
    FconfigVersion = ini->ReadBool(kConfig, QStringLiteral("Version"), false);
    FconfigAutoHideNote = ini->ReadBool(kConfig, QStringLiteral("AutoHideNote"), false);
    FconfigInsertDateAuto = ini->ReadBool(kConfig, QStringLiteral("InsertDateAuto"), false);
    FconfigInsertDateFormat =
        ini->ReadString(kConfig, QStringLiteral("InsertDateFormat"), QStringLiteral("mm.dd"));
    FGeneralShowNotesOnDesk = ini->ReadBool(kGeneral, QStringLiteral("ShowNotesOnDesk"), true);
    FGeneralShowHideNoteHint = ini->ReadBool(kGeneral, QStringLiteral("ShowHideNoteHint"), true);
    FGeneralShowNoTrayHint = ini->ReadBool(kGeneral, QStringLiteral("ShowNoTrayHint"), true);
}

void TNoteOptions::SaveSettings(TIniFile* ini) const {
    if (!ini) return;
    QReadLocker l(&FLock);
    ini->WriteString(kConfig, QStringLiteral("Language"), FconfigLanguage);
    ini->WriteString(kConfig, QStringLiteral("AffId"), FconfigAffId);
    ini->WriteString(kConfig, QStringLiteral("PcID"), FconfigPcID);
    ini->WriteString(kConfig, QStringLiteral("UserID"), FconfigUserID);
    ini->WriteString(kConfig, QStringLiteral("UserName"), FconfigUserName);
    ini->WriteString(kConfig, QStringLiteral("UserPass"), WriteProtected(FconfigUserPass));
    ini->WriteString(kConfig, QStringLiteral("RefererID"), FconfigRefererID);
    ini->WriteBool(kConfig, QStringLiteral("Version"), FconfigVersion);
    ini->WriteBool(kConfig, QStringLiteral("AutoHideNote"), FconfigAutoHideNote);
    ini->WriteBool(kConfig, QStringLiteral("InsertDateAuto"), FconfigInsertDateAuto);
    ini->WriteString(kConfig, QStringLiteral("InsertDateFormat"), FconfigInsertDateFormat);
    ini->WriteBool(kGeneral, QStringLiteral("ShowNotesOnDesk"), FGeneralShowNotesOnDesk);
    ini->WriteBool(kGeneral, QStringLiteral("ShowHideNoteHint"), FGeneralShowHideNoteHint);
    ini->WriteBool(kGeneral, QStringLiteral("ShowNoTrayHint"), FGeneralShowNoTrayHint);
}

void TNoteOptions::LoadFromFile(const QString& fileName) {
    TIniFile ini(fileName);
    LoadSettings(&ini);
}

bool TNoteOptions::SaveToFile(const QString& fileName, QString* error) const {
    TIniFile ini(fileName);
    // The file holds the account credential: only its owner may read it.
    ini.SetPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    SaveSettings(&ini);
    return ini.UpdateFile(error);
}

TAccount TNoteOptions::Account() const {
    QReadLocker l(&FLock);
    return {FconfigUserID, FconfigUserName, FconfigUserPass};
}

void TNoteOptions::SetAccount(const TAccount& account) {
    QWriteLocker l(&FLock);
    FconfigUserID = account.UserID;
    FconfigUserName = account.UserName;
    FconfigUserPass = account.UserPass;
}
