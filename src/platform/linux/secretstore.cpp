/*
 * Keeps this user's secrets encrypted with AES-256-GCM. The key comes from a random per-user key
 * file mixed with the machine id. UserSecretKey reads the 32-byte key file, making it once with
 * owner-only access when neither a file nor a link is there. It hashes that key with the machine
 * id into the 32-byte key that Encrypt and Decrypt take. Encrypt writes "pn1:" followed by Base64
 * of nonce, ciphertext and tag; Decrypt takes that apart and gives the plaintext only when the tag
 * checks out under the same key.
 */
#include "secretstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

namespace Platform::Detail {

namespace {

// Marks text made by Encrypt; Decrypt refuses anything that does not start with it.
const char kPrefix[] = "pn1:";
// Key, nonce and tag sizes in bytes; the key size equals the SHA-256 digest that UserSecretKey
// returns, which is what lets Encrypt's size check pass.
constexpr int kKeyLen = 32;
constexpr int kNonceLen = 12;
constexpr int kTagLen = 16;

QString KeyFilePath() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset or empty XDG_CONFIG_HOME falls back to ~/.config.
    if (base.isEmpty()) base = QDir::homePath() + "/.config";
    return base + "/Pimo/secret.key";
}

QByteArray MachineId() {
    // The first of the two files that gives a non-empty id wins; with neither, the id is empty and
    // the derived key rests on the key file alone.
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile f(QString::fromLatin1(path));
        if (f.open(QIODevice::ReadOnly)) {
            QByteArray id = f.readAll().trimmed();
            if (!id.isEmpty()) return id;
        }
    }
    return QByteArray();
}

constexpr QFileDevice::Permissions kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOwnerFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

QByteArray ReadOrCreateUserKey(QString* error) {
    const QString path = KeyFilePath();
    const QString folder = QFileInfo(path).absolutePath();
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return QByteArray();
    };
    const QFileInfo info(path);
    // isSymLink catches a dangling link, for which exists() is false: opening it then fails with
    // an error instead of a new key being written through it.
    if (info.exists() || info.isSymLink()) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return fail(
                QStringLiteral("the key file %1 cannot be read (%2)").arg(path, f.errorString()));
        // Reading one byte more than a key tells a too-long file from a good one: a 40-byte file
        // yields 33 bytes and is called damaged, as is a 10-byte one.
        const QByteArray k = f.read(kKeyLen + 1);
        if (k.size() != kKeyLen)
            return fail(QStringLiteral("the key file %1 is damaged").arg(path));
        // A key readable by others protects nothing: tighten what an older
        // installation or a loose umask left.
        if (f.permissions() !=
            (f.permissions() & (kOwnerFile | QFileDevice::ReadUser | QFileDevice::WriteUser)))
            QFile::setPermissions(path, kOwnerFile);
        // The folder is set to owner-only on every read as well, not only when it is made.
        QFile::setPermissions(folder, kOwnerFolder);
        return k;
    }
    QByteArray k(kKeyLen, '\0');
    // RAND_bytes returns 1 only on success; a key from a failed call is never written.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(k.data()), kKeyLen) != 1)
        return fail(QStringLiteral("no random key could be made"));
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("the folder %1 cannot be made").arg(folder));
    QFile::setPermissions(folder, kOwnerFolder);
    // Made new and private in one step: never through a link, never readable
    // by others for a moment.
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerFile))
        return fail(
            QStringLiteral("the key file %1 cannot be written (%2)").arg(path, out.errorString()));
    if (out.write(k) != kKeyLen || !out.flush()) {
        // The partial file is removed so that the next call makes a new key instead of reporting a
        // damaged file.
        out.remove();
        return fail(QStringLiteral("the key file %1 cannot be written").arg(path));
    }
    out.close();
    return k;
}

} // namespace

QByteArray UserSecretKey(QString* error) {
    // Any failure has already put its reason in error; the empty result makes Encrypt and Decrypt
    // refuse, since they need exactly 32 bytes.
    const QByteArray userKey = ReadOrCreateUserKey(error);
    if (userKey.isEmpty()) return QByteArray();
    // Bind the key to this computer: a key file copied elsewhere gives another key.
    QByteArray material = userKey + MachineId();
    QByteArray out(SHA256_DIGEST_LENGTH, '\0');
    // SHA-256 of the key bytes followed by the machine id gives exactly 32 bytes, the AES-256 key
    // size.
    SHA256(reinterpret_cast<const unsigned char*>(material.constData()), material.size(),
           reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

QString Encrypt(const QByteArray& key, const QByteArray& plain) {
    if (key.size() != kKeyLen) return QString();
    // A fresh random nonce per call, so the same text encrypted twice gives different output; the
    // nonce travels in front of the ciphertext.
    QByteArray nonce(kNonceLen, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), kNonceLen) != 1)
        return QString();
    // GCM gives as many cipher bytes as plain bytes, so plain.size() is enough and Final adds
    // none.
    QByteArray cipher(plain.size(), '\0');
    QByteArray tag(kTagLen, '\0');
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    bool ok = ctx != nullptr;
    int len = 0;
    // The cipher is set first, then the nonce length, then key and nonce in a second init call.
    ok = ok && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1;
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceLen, nullptr) == 1;
    ok = ok && EVP_EncryptInit_ex(ctx, nullptr, nullptr,
                                  reinterpret_cast<const unsigned char*>(key.constData()),
                                  reinterpret_cast<const unsigned char*>(nonce.constData())) == 1;
    // An empty plaintext skips the update; Final still runs and the tag still covers the empty
    // message.
    if (ok && !plain.isEmpty())
        ok = EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(cipher.data()), &len,
                               reinterpret_cast<const unsigned char*>(plain.constData()),
                               plain.size()) == 1;
    int fin = 0;
    ok = ok &&
         EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(cipher.data()) + len, &fin) == 1;
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagLen, tag.data()) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) return QString();
    // Example: 5 plain bytes give 12 + 5 + 16 = 33 raw bytes, 44 Base64 characters, 48 characters
    // with the prefix.
    return QString::fromLatin1(kPrefix) + QString::fromLatin1((nonce + cipher + tag).toBase64());
}

bool Decrypt(const QByteArray& key, const QString& text, QByteArray* plain) {
    if (key.size() != kKeyLen || !text.startsWith(QLatin1String(kPrefix))) return false;
    // sizeof counts the terminating zero, so 4 characters are skipped; a bad Base64 character
    // yields an empty result, which the size check rejects.
    const QByteArray raw = QByteArray::fromBase64(text.mid(int(sizeof(kPrefix)) - 1).toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    // 28 bytes is the smallest valid input: nonce and tag around an empty ciphertext.
    if (raw.size() < kNonceLen + kTagLen) return false;
    const QByteArray nonce = raw.left(kNonceLen);
    const QByteArray tag = raw.right(kTagLen);
    const QByteArray cipher = raw.mid(kNonceLen, raw.size() - kNonceLen - kTagLen);
    QByteArray out(cipher.size(), '\0');
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    bool ok = ctx != nullptr;
    int len = 0;
    ok = ok && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1;
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceLen, nullptr) == 1;
    ok = ok && EVP_DecryptInit_ex(ctx, nullptr, nullptr,
                                  reinterpret_cast<const unsigned char*>(key.constData()),
                                  reinterpret_cast<const unsigned char*>(nonce.constData())) == 1;
    if (ok && !cipher.isEmpty())
        ok = EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                               reinterpret_cast<const unsigned char*>(cipher.constData()),
                               cipher.size()) == 1;
    // The expected tag must be set before Final, which fails when it does not match, as with
    // another key, another computer or altered text.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagLen,
                                   const_cast<char*>(tag.constData())) == 1;
    int fin = 0;
    ok = ok &&
         EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + len, &fin) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) return false;
    *plain = out;
    return true;
}

} // namespace Platform::Detail
