#pragma once
// The settings of the note program, kept in config.ini in the data folder.
// Only the user-interface thread changes them; workers read the account while
// they build requests and always see one consistent account.

#include <QReadWriteLock>
#include <QString>

#include "servicesettings.h"

class TIniFile;

struct TAccount {
    QString UserID;
    QString UserName;
    QString UserPass;
};

class TNoteOptions {
public:
    TNoteOptions() = default;
    TNoteOptions(const TNoteOptions&) = delete;
    TNoteOptions& operator=(const TNoteOptions&) = delete;

    void LoadSettings(const TIniFile* ini);
    // Writes every key. False (with the reason) when the credential cannot be
    // protected: nothing may then be saved, or the stored credential would be lost.
    bool SaveSettings(TIniFile* ini, QString* error = nullptr) const;
    void LoadFromFile(const QString& fileName);
    // Writes every key. Returns false (with the reason) when the file cannot be
    // written; the file then stays as it was.
    bool SaveToFile(const QString& fileName, QString* error = nullptr) const;

#define PIMO_OPTION(Type, Name)                                                                    \
    Type Name() const {                                                                            \
        QReadLocker l(&FLock);                                                                     \
        return F##Name;                                                                            \
    }                                                                                              \
    void Set_##Name(const Type& v) {                                                               \
        QWriteLocker l(&FLock);                                                                    \
        F##Name = v;                                                                               \
    }
    PIMO_OPTION(QString, configLanguage)
    PIMO_OPTION(QString, configAffId)
    PIMO_OPTION(QString, configPcID)
    PIMO_OPTION(QString, configUserID)
    PIMO_OPTION(QString, configUserName)
    PIMO_OPTION(QString, configRefererID)
    PIMO_OPTION(bool, configVersion)
    PIMO_OPTION(bool, configAutoHideNote)
    PIMO_OPTION(bool, configInsertDateAuto)
    PIMO_OPTION(QString, configInsertDateFormat)
    PIMO_OPTION(bool, GeneralShowNotesOnDesk)
    PIMO_OPTION(bool, GeneralShowHideNoteHint)
    PIMO_OPTION(bool, GeneralShowNoTrayHint)
#undef PIMO_OPTION
    QString configUserPass() const {
        QReadLocker l(&FLock);
        return FconfigUserPass;
    }
    void Set_configUserPass(const QString& v) {
        QWriteLocker l(&FLock);
        FconfigUserPass = v;
        FPassChanged = true;
    }

    // The [Service] section: where the services are. Read with the rest,
    // never written.
    TServiceSettings Service() const {
        QReadLocker l(&FLock);
        return FService;
    }
    void SetService(const TServiceSettings& service) {
        QWriteLocker l(&FLock);
        FService = service;
    }

    // The signed-in account as one snapshot, and its change in one step.
    TAccount Account() const;
    void SetAccount(const TAccount& account);

private:
    mutable QReadWriteLock FLock;
    TServiceSettings FService;
    QString FconfigLanguage;
    QString FconfigAffId;
    QString FconfigPcID;
    QString FconfigUserID;
    QString FconfigUserName;
    QString FconfigUserPass;
    QString FconfigRefererID;
    bool FconfigVersion = false;
    bool FconfigAutoHideNote = false;
    bool FconfigInsertDateAuto = false;
    QString FconfigInsertDateFormat;
    bool FGeneralShowNotesOnDesk = false;
    bool FGeneralShowHideNoteHint = false;
    bool FGeneralShowNoTrayHint = false;
    // The credential as the file holds it. Until the credential is changed it
    // is written back exactly as it was read, so a key that cannot be read
    // today never costs the stored credential.
    mutable QString FStoredPassRaw;
    mutable bool FPassChanged = false;
};
