/*
 * Makes sure a self-signed server certificate and its private key exist at the given paths and
 * name every requested address. EnsureCertificate first asks Covers whether the files on disk
 * still fit. Only when they do not does it make a P-256 key and build a version 3 certificate
 * signed by that same key, adding extensions through AddExtension. It then turns key and
 * certificate into PEM in memory buffers read out by BioText, and writes both through WriteFile.
 * Each failure sets the caller's error text and returns false.
 */
#include "certificate.h"

#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslKey>
#include <memory>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace {

// Ten years of validity.
constexpr long ValidDays = 3650;

// Wraps an OpenSSL free function, so each unique_ptr releases its object on every return path.
template <typename T, void (*Free)(T*)> struct TDeleter {
    void operator()(T* p) const { Free(p); }
};
using TKey = std::unique_ptr<EVP_PKEY, TDeleter<EVP_PKEY, EVP_PKEY_free>>;
using TCert = std::unique_ptr<X509, TDeleter<X509, X509_free>>;
using TBio = std::unique_ptr<BIO, TDeleter<BIO, BIO_free_all>>;
using TExt = std::unique_ptr<X509_EXTENSION, TDeleter<X509_EXTENSION, X509_EXTENSION_free>>;

// False when no certificate parses, the key file is missing, or expiry is less than a day away.
// Every address must appear: host names among DNS entries ignoring case, IP addresses among IP
// entries in QHostAddress text form. An empty list is covered by any valid certificate.
bool Covers(const QString& certPath, const QString& keyPath, const QStringList& addresses) {
    const auto certs = QSslCertificate::fromPath(certPath, QSsl::Pem);
    if (certs.isEmpty() || !QFile::exists(keyPath)) return false;
    const QSslCertificate& cert = certs.first();
    if (cert.expiryDate() < QDateTime::currentDateTimeUtc().addDays(1)) return false;
    const auto names = cert.subjectAlternativeNames();
    for (const QString& address : addresses) {
        const QHostAddress ip(address);
        const bool found = ip.isNull()
                               ? names.values(QSsl::DnsEntry).contains(address, Qt::CaseInsensitive)
                               : names.values(QSsl::IpAddressEntry).contains(ip.toString());
        if (!found) return false;
    }
    return true;
}

bool AddExtension(X509* cert, int nid, const QByteArray& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Subject and issuer are the certificate itself, as it signs itself.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    TExt ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.constData()));
    return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

QByteArray BioText(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(size));
}

bool WriteFile(const QString& path, const QByteArray& bytes, QFileDevice::Permissions perms,
               QString* error) {
    // Removing first makes open create the file, and QFile applies the permissions only to a file
    // it creates.
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly, perms) || file.write(bytes) != bytes.size() ||
        !file.flush()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace

bool EnsureCertificate(const QString& certPath, const QString& keyPath,
                       const QStringList& addresses, QString* error) {
    if (Covers(certPath, keyPath, addresses)) return true;

    TKey key(EVP_EC_gen("P-256"));
    TCert cert(X509_new());
    if (!key || !cert) {
        *error = QStringLiteral("OpenSSL could not make a key");
        return false;
    }
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the 128-bit random serial a positive integer.
    serial[0] &= 0x7F; // a positive serial number
    std::unique_ptr<BIGNUM, TDeleter<BIGNUM, BN_free>> bn(
        BN_bin2bn(serial, sizeof serial, nullptr));
    // Value 2 means X.509 version 3, which the extensions need.
    X509_set_version(cert.get(), 2);
    BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert.get()));
    // Valid from a day back, so clocks slightly behind still accept it.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24 * 3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), ValidDays * 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Pimo Note"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("pimo-server"), -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);

    QStringList alt;
    for (const QString& address : addresses) {
        const QHostAddress ip(address);
        const QString entry =
            ip.isNull() ? QStringLiteral("DNS:") + address : QStringLiteral("IP:") + ip.toString();
        if (!alt.contains(entry)) alt << entry;
    }
    // && stops at the first extension that fails.
    const bool extended =
        AddExtension(cert.get(), NID_basic_constraints, "critical,CA:FALSE") &&
        AddExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment") &&
        AddExtension(cert.get(), NID_ext_key_usage, "serverAuth") &&
        AddExtension(cert.get(), NID_subject_key_identifier, "hash") &&
        AddExtension(cert.get(), NID_subject_alt_name, alt.join(QLatin1Char(',')).toLatin1());
    if (!extended || X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0) {
        *error = QStringLiteral("OpenSSL could not make the certificate");
        return false;
    }

    TBio keyBio(BIO_new(BIO_s_mem()));
    TBio certBio(BIO_new(BIO_s_mem()));
    if (!keyBio || !certBio ||
        PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) !=
            1 ||
        PEM_write_bio_X509(certBio.get(), cert.get()) != 1) {
        *error = QStringLiteral("OpenSSL could not write the certificate");
        return false;
    }
    // The key is written first and readable by the owner only; the certificate is readable by all.
    // If the key write fails, the certificate file is left untouched.
    return WriteFile(keyPath, BioText(keyBio.get()),
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner, error) &&
           WriteFile(certPath, BioText(certBio.get()),
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                         QFileDevice::ReadOther,
                     error);
}
