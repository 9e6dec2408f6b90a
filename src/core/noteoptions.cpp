/*
 * Loads and saves the settings of TNoteOptions through a TIniFile, in the config and General
 * sections. Every value is read or written under the object's lock, so readers always see either
 * the old or the new set. The account credential is the one value that is not stored as plain
 * text. It is protected through the platform layer on save and unprotected on load. The form read
 * from the file is also kept, and it is written back unchanged until the credential changes.
 */
#include "noteoptions.h"

#include "inifile.h"
#include "platform/platform.h"

#include <QRegularExpression>

namespace {

const QString kConfig = QStringLiteral("config");
const QString kGeneral = QStringLiteral("General");

bool IsLegacyDigest(const QString& v) {
    // Matches exactly 32 hexadecimal digits in either case, and nothing before or after them.
    static const QRegularExpression re(QStringLiteral("^[0-9A-Fa-f]{32}$"));
    return re.match(v).hasMatch();
}

// The stored credential: a bare 32-digit digest comes from an older
// installation and is used as it is; anything else must be our protected form.
QString ReadProtected(const QString& stored) {
    // An empty value or a bare digest is used as the credential exactly as stored.
    if (stored.isEmpty() || IsLegacyDigest(stored)) return stored;
    QByteArray plain;
    // A value that cannot be unprotected reads as an empty credential. The raw text is still kept
    // in FStoredPassRaw, so a later save writes it back unchanged.
    if (!Platform::UnprotectSecret(stored, &plain)) return QString();
    return QString::fromUtf8(plain);
}

QString WriteProtected(const QString& value, QString* error) {
    // An empty credential is stored as empty, and the protection call is never made for it.
    return value.isEmpty() ? QString() : Platform::ProtectSecret(value.toUtf8(), error);
}

} // namespace

void TNoteOptions::LoadSettings(const TIniFile* ini) {
    if (!ini) return;
    // Everything is read and parsed before the lock is taken. All fields then change inside one
    // write lock, so a worker never sees half of the new settings.
    const QString raw = ini->ReadString(kConfig, QStringLiteral("UserPass"), {});
    const QString pass = ReadProtected(raw);
    TServiceSettings service;
    service.LoadSettings(*ini);
    QWriteLocker l(&FLock);
    FService = service;
    FStoredPassRaw = raw;
    FPassChanged = false;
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

bool TNoteOptions::SaveSettings(TIniFile* ini, QString* error) const {
    if (!ini) return true;
    QReadLocker l(&FLock);
    QString storedPass;
    // The stored form is written back unchanged unless the credential was set since the last load
    // or save. A legacy digest is always re-written, because ReadProtected returned it as the
    // credential itself, so it is now protected and stored in the new form.
    if (!FPassChanged && !IsLegacyDigest(FStoredPassRaw)) {
        storedPass = FStoredPassRaw;
    } else {
        QString why;
        storedPass = WriteProtected(FconfigUserPass, &why);
        // Protection failed for a non-empty credential, so the call returns before any key is
        // written, and the ini keeps the old stored form.
        if (storedPass.isEmpty() && !FconfigUserPass.isEmpty()) {
            if (error)
                *error = QStringLiteral("The account credential cannot be stored safely: %1.")
                             .arg(why.isEmpty() ? QStringLiteral("no key") : why);
            return false;
        }
    }
    // Each key is written even when it still holds its default, so an existing key is updated in
    // place and a missing key is added to the end of its section.
    ini->WriteString(kConfig, QStringLiteral("Language"), FconfigLanguage);
    ini->WriteString(kConfig, QStringLiteral("AffId"), FconfigAffId);
    ini->WriteString(kConfig, QStringLiteral("PcID"), FconfigPcID);
    ini->WriteString(kConfig, QStringLiteral("UserID"), FconfigUserID);
    ini->WriteString(kConfig, QStringLiteral("UserName"), FconfigUserName);
    ini->WriteString(kConfig, QStringLiteral("UserPass"), storedPass);
    ini->WriteString(kConfig, QStringLiteral("RefererID"), FconfigRefererID);
    ini->WriteBool(kConfig, QStringLiteral("Version"), FconfigVersion);
    ini->WriteBool(kConfig, QStringLiteral("AutoHideNote"), FconfigAutoHideNote);
    ini->WriteBool(kConfig, QStringLiteral("InsertDateAuto"), FconfigInsertDateAuto);
    ini->WriteString(kConfig, QStringLiteral("InsertDateFormat"), FconfigInsertDateFormat);
    ini->WriteBool(kGeneral, QStringLiteral("ShowNotesOnDesk"), FGeneralShowNotesOnDesk);
    ini->WriteBool(kGeneral, QStringLiteral("ShowHideNoteHint"), FGeneralShowHideNoteHint);
    ini->WriteBool(kGeneral, QStringLiteral("ShowNoTrayHint"), FGeneralShowNoTrayHint);
    return true;
}

void TNoteOptions::LoadFromFile(const QString& fileName) {
    TIniFile ini(fileName);
    LoadSettings(&ini);
}

bool TNoteOptions::SaveToFile(const QString& fileName, QString* error) const {
    TIniFile ini(fileName);
    // The file holds the account credential: only its owner may read it.
    ini.SetPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!SaveSettings(&ini, error)) return false;
    if (!ini.UpdateFile(error)) return false;
    QWriteLocker l(&FLock);
    // The file now holds the stored form that was just written. Keeping that form means the next
    // save copies it back as it is, instead of protecting the same credential again.
    FStoredPassRaw = ini.ReadString(kConfig, QStringLiteral("UserPass"), {});
    FPassChanged = false;
    return true;
}

TAccount TNoteOptions::Account() const {
    QReadLocker l(&FLock);
    // All three fields are copied under one read lock, so the ID, name and credential always
    // belong to the same account.
    return {FconfigUserID, FconfigUserName, FconfigUserPass};
}

void TNoteOptions::SetAccount(const TAccount& account) {
    QWriteLocker l(&FLock);
    FconfigUserID = account.UserID;
    FconfigUserName = account.UserName;
    FconfigUserPass = account.UserPass;
    // Marks the credential as changed, so the next save protects the new value instead of writing
    // back the old stored form.
    FPassChanged = true;
}
