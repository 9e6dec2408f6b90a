#pragma once
// Detached Ed25519 signatures of the server manifest: the file beside the
// manifest holds the base64 of the signature over the manifest's exact bytes,
// and update.ini holds the base64 of the publisher's raw 32-byte public key.

#include <QByteArray>
#include <QString>

// True only when `signatureBase64` is a valid signature of `message` by
// `publicKeyBase64`. Blanks around either text are ignored.
bool VerifyManifestSignature(const QByteArray& message, const QByteArray& signatureBase64,
                             const QString& publicKeyBase64);
