#pragma once
// Account credentials. Clients prove an account with the password digest (MD5
// of the password's bytes, 32 lower-case hexadecimal digits); the service
// keeps that digest only salted and stretched with PBKDF2-HMAC-SHA256.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>

// The digest sign-up computes from the password itself, over its UTF-8 bytes.
QString PasswordDigest(const QString& password);

// Lower-case hexadecimal MD5 of `bytes`.
QString Md5Hex(const QByteArray& bytes);

// "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>" for a fresh random salt.
QString StretchCredential(const QString& digest);

// True when `digest` is the credential `stored` was made from. A stored text
// of an unknown form never matches.
bool VerifyCredential(const QString& digest, const QString& stored);

// Recently checked credentials, so that a client's every request does not pay
// for the stretching. Only a keyed hash of the digest is kept, never the
// digest itself. Refusals are remembered for a short while too: a client that
// keeps polling with an old credential costs the service nothing.
class TCredentialCache {
public:
    TCredentialCache();
    // 1 known good, 0 known bad, -1 unknown.
    int Lookup(qint64 account, const QString& digest) const;
    void Remember(qint64 account, const QString& digest, bool good);

private:
    struct TEntry {
        QByteArray Tag;
        qint64 Until = 0;
    };
    QByteArray Tag(const QString& digest) const;
    QByteArray FKey;
    QHash<qint64, TEntry> FGood;
    QHash<qint64, TEntry> FBad;
};
