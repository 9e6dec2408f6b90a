#pragma once
// The updater's own texts, chosen once at start by the system language. It
// does not use the note program's language files.

#include <QString>

struct TUpdateTexts {
    QString DownloadInfoFailed;
    QString Question; // %s: the host program's name
    QString UpdateCaption;
    QString StopCaption;
    QString CancelCaption;
    QString IgnoreCaption;
    QString ColFileName;
    QString ColFileSize;
    QString ColLocalVersion;
    QString ColNewVersion;
    QString UpdateFinished;
    QString Md5Mismatch; // %s: the file's name
    QString UpdateFailed;
    QString UserCancelled;
    QString NewestVersion;
    // Why a manifest was not trusted.
    QString NotSecure;
    QString BadSignature;
};

// 2052 gives the Chinese texts; every other language the English ones.
TUpdateTexts LoadUpdateTexts(int langId);

// Texts that are the same in every language.
inline const QString kUpdateCaption = QStringLiteral("Auto Update");
inline const QString kUpdatingPrefix = QStringLiteral("Updating... ");
inline const QString kNoUpdateIni = QStringLiteral("update.ini is not existed!");
inline const QString kColMd5 = QStringLiteral("MD5");

// The text with `value` put in for its "%s".
QString FillIn(const QString& text, const QString& value);
