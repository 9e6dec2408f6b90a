/*
 * Turns a password digest into a stored credential and checks it again. StretchCredential salts
 * the digest and runs PBKDF2-HMAC-SHA256 over it. It writes the iteration count, the salt and the
 * hash into one '$'-separated text. VerifyCredential splits that text, rejects any form it does
 * not know, and recomputes the hash with the count and salt it read. TCredentialCache keeps two
 * tables, one of accepted and one of refused digests. Each entry is an HMAC tag under a random
 * per-process key with an expiry time, so an entry lasts only for its lifetime and never outlives
 * the process.
 */
#include "credentials.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QStringList>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

// Stored with every credential, so that it can be raised later without
// invalidating accounts.
constexpr int StretchIterations = 210000;
// A 32-byte hash is the full SHA-256 output; VerifyCredential rejects any stored hash that decodes
// to another length.
constexpr int SaltBytes = 16;
constexpr int HashBytes = 32;
// Caps the count read back from a stored text, so that a record with a huge count cannot make one
// check run without bound.
constexpr int MaxIterations = 10000000;

// Accepted digests are trusted for 15 minutes (900000 ms), refused ones for only one minute.
constexpr qint64 GoodLifetimeMs = 15 * 60 * 1000;
constexpr qint64 BadLifetimeMs = 60 * 1000;
// A table that reaches 4096 entries is emptied whole instead of evicting single entries.
constexpr int MaxEntries = 4096;

QByteArray RandomBytes(int count) {
    QByteArray bytes(count, '\0');
    // Salts and the cache key come only from here, so the process stops instead of going on with
    // zero bytes.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1)
        qFatal("pimo-server: the system gives no random numbers");
    return bytes;
}

QByteArray Pbkdf2(const QByteArray& secret, const QByteArray& salt, int iterations) {
    QByteArray out(HashBytes, '\0');
    // On failure an empty array is returned; VerifyCredential then sees the wrong size and reports
    // no match.
    if (PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), HashBytes,
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
        return {};
    return out;
}

qint64 NowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

QString PasswordDigest(const QString& password) {
    return Md5Hex(password.toUtf8());
}

QString Md5Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QString StretchCredential(const QString& digest) {
    const QByteArray salt = RandomBytes(SaltBytes);
    const QByteArray hash = Pbkdf2(digest.toUtf8(), salt, StretchIterations);
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(StretchIterations)
        .arg(QString::fromLatin1(salt.toHex()), QString::fromLatin1(hash.toHex()));
}

bool VerifyCredential(const QString& digest, const QString& stored) {
    const QStringList parts = stored.split(QLatin1Char('$'));
    // For example, "pbkdf2-sha256$210000$<salt hex>$<hash hex>" splits into exactly four parts;
    // another prefix or part count fails at once.
    if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2-sha256")) return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < 1 || iterations > MaxIterations) return false;
    const QByteArray salt = QByteArray::fromHex(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromHex(parts[3].toLatin1());
    if (salt.isEmpty() || expected.size() != HashBytes) return false;
    const QByteArray actual = Pbkdf2(digest.toUtf8(), salt, iterations);
    // CRYPTO_memcmp takes the same time wherever the bytes differ.
    return actual.size() == HashBytes &&
           CRYPTO_memcmp(actual.constData(), expected.constData(), HashBytes) == 0;
}

// The key is made once per cache, so tags from one run never match those of another.
TCredentialCache::TCredentialCache() : FKey(RandomBytes(32)) {}

QByteArray TCredentialCache::Tag(const QString& digest) const {
    return QMessageAuthenticationCode::hash(digest.toUtf8(), FKey, QCryptographicHash::Sha256);
}

// The good table is checked first. An entry counts only while Until lies in the future and its tag
// matches this digest, so a new digest for a cached account gives -1 and must be verified in full.
int TCredentialCache::Lookup(qint64 account, const QString& digest) const {
    const qint64 now = NowMs();
    const QByteArray tag = Tag(digest);
    auto good = FGood.constFind(account);
    if (good != FGood.constEnd() && good->Until > now && good->Tag == tag) return 1;
    auto bad = FBad.constFind(account);
    if (bad != FBad.constEnd() && bad->Until > now && bad->Tag == tag) return 0;
    return -1;
}

void TCredentialCache::Remember(qint64 account, const QString& digest, bool good) {
    auto& table = good ? FGood : FBad;
    if (table.size() >= MaxEntries) table.clear();
    table.insert(account, {Tag(digest), NowMs() + (good ? GoodLifetimeMs : BadLifetimeMs)});
    // A success removes any refusal remembered for the account. A refusal leaves an older good
    // entry in place, but that entry matches only its own tag.
    if (good) FBad.remove(account);
}
