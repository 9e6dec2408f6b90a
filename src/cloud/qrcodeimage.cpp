/*
 * Builds the account QR text and renders bytes as a QR image. The encoder returns a square grid of
 * module bytes, and each dark module is painted as a solid block of pixels on a white canvas,
 * shifted inward by the quiet zone.
 */
#include "qrcodeimage.h"

#include <qrencode.h>

QString AccountQrText(const QString& userId, const QString& userName, const QString& userPass) {
    QString text = QStringLiteral("USERID=") + userId + QStringLiteral("&USERNAME=") + userName +
                   QStringLiteral("&PASSWORD=") + userPass;
    // Only CR LF pairs are removed; a lone CR or LF stays in the text.
    text.remove(QStringLiteral("\r\n"));
    return text;
}

QImage QrCodeImage(const QByteArray& data) {
    // The encoder reads a C string: a zero byte would cut the data short.
    if (data.contains('\0')) return QImage();
    QRcode* code = QRcode_encodeString(data.constData(), 1, QR_ECLEVEL_L, QR_MODE_8, 1);
    if (!code) return QImage();
    const int modules = code->width;
    // A version 1 symbol is 21 modules wide, so the side is (21 + 2 * 2) * 3 = 75 pixels.
    const int side = (modules + 2 * QrQuietZoneModules) * QrPixelsPerModule;
    QImage image(side, side, QImage::Format_RGB888);
    image.fill(Qt::white);
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            // Bit 0 of each module byte: dark.
            if (!(code->data[y * modules + x] & 1)) continue;
            const int px = (x + QrQuietZoneModules) * QrPixelsPerModule;
            const int py = (y + QrQuietZoneModules) * QrPixelsPerModule;
            for (int dy = 0; dy < QrPixelsPerModule; ++dy)
                for (int dx = 0; dx < QrPixelsPerModule; ++dx)
                    image.setPixel(px + dx, py + dy, qRgb(0, 0, 0));
        }
    }
    // The symbol is freed only after every module has been copied. The null return above has
    // nothing to free.
    QRcode_free(code);
    return image;
}
