/*
 * Checks a detached Ed25519 signature over a message. Both base64 texts are decoded to their fixed
 * raw sizes, the key is loaded into OpenSSL, and a one-shot verify decides. Any decoding, size or
 * library failure also yields false.
 */
#include "manifestsignature.h"

#include <openssl/evp.h>

#include <memory>

namespace {

// Trims blanks, then refuses any text that is not strict base64 or that decodes to other than
// expectedSize bytes; out is written only on success.
bool DecodeBase64(const QByteArray& text, int expectedSize, QByteArray* out) {
    const auto result = QByteArray::fromBase64Encoding(
        text.trimmed(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!result || result.decoded.size() != expectedSize) return false;
    *out = result.decoded;
    return true;
}

} // namespace

bool VerifyManifestSignature(const QByteArray& message, const QByteArray& signatureBase64,
                             const QString& publicKeyBase64) {
    QByteArray key, signature;
    // toLatin1 turns characters outside Latin-1 into '?', which the strict decoder then rejects.
    if (!DecodeBase64(publicKeyBase64.toLatin1(), 32, &key)) return false;
    if (!DecodeBase64(signatureBase64, 64, &signature)) return false;

    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(key.constData()),
                                    size_t(key.size())),
        EVP_PKEY_free);
    if (!pkey) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return false;
    // EVP_DigestVerify returns 1 only for a valid signature; 0 and negative error codes both
    // become false.
    return EVP_DigestVerify(ctx.get(),
                            reinterpret_cast<const unsigned char*>(signature.constData()),
                            size_t(signature.size()),
                            reinterpret_cast<const unsigned char*>(message.constData()),
                            size_t(message.size())) == 1;
}
