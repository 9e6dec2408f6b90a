#pragma once
// The QR code of the account dialog, through which the phone application
// signs in. Made in memory only: it carries the account's credential.

#include <QByteArray>
#include <QImage>
#include <QString>

// "USERID=<id>&USERNAME=<name>&PASSWORD=<digest>" without any CR LF pair.
QString AccountQrText(const QString& userId, const QString& userName, const QString& userPass);

// The bytes as a QR symbol: 8-bit data, case-sensitive, error correction
// level L, the smallest version from 1 that holds them; 3 pixels per module,
// a quiet zone of 2 modules, black on white, 24 bits per pixel. A null image
// when the data cannot be encoded.
QImage QrCodeImage(const QByteArray& data);
constexpr int QrPixelsPerModule = 3;
constexpr int QrQuietZoneModules = 2;
