#pragma once
// The settings of the note program, kept in config.ini in the data folder.
// Only the user-interface thread changes them; workers read the account while
// they build requests and always see one consistent account.

#include <QReadWriteLock>
#include <QString>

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
    void SaveSettings(TIniFile* ini) const;
    void LoadFromFile(const QString& fileName);
    // Writes every key. Returns false (with the reason) when the file cannot be written.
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
    PIMO_OPTION(QString, configUserPass)
    PIMO_OPTION(QString, configRefererID)
    PIMO_OPTION(bool, configVersion)
    PIMO_OPTION(bool, configAutoHideNote)
    PIMO_OPTION(bool, configInsertDateAuto)
    PIMO_OPTION(QString, configInsertDateFormat)
    PIMO_OPTION(bool, GeneralShowNotesOnDesk)
    PIMO_OPTION(bool, GeneralShowHideNoteHint)
    PIMO_OPTION(bool, GeneralShowNoTrayHint)
#undef PIMO_OPTION

    // The signed-in account as one snapshot, and its change in one step.
    TAccount Account() const;
    void SetAccount(const TAccount& account);

private:
    mutable QReadWriteLock FLock;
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
};
