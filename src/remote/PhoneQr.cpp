/*
 * Encodes text with libqrencode at error-correction level M and paints each dark module as a
 * square of scale by scale black pixels inside a white border four modules wide. dataUrl saves
 * that picture as a PNG and wraps it in a base64 data: URL; when encoding fails, image is null and
 * the URL is empty.
 */
#include "PhoneQr.h"

#include <QBuffer>

#include <qrencode.h>

#include <memory>

QImage PhoneQr::image(const QString &text, int scale)
{
    const QByteArray utf8 = text.toUtf8();
    // QRcode_free runs on every return; version 0 lets the library pick the smallest size that
    // fits.
    std::unique_ptr<QRcode, void (*)(QRcode *)> code(
        QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M), QRcode_free);
    if (!code)
        return QImage();
    const int quiet = 4;
    const int modules = code->width;
    // For 25 modules at scale 4: (25 + 8) * 4 = 132 pixels a side.
    const int side = (modules + 2 * quiet) * scale;
    QImage picture(side, side, QImage::Format_RGB32);
    picture.fill(Qt::white);
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            // The lowest bit of each module byte marks it dark.
            if (!(code->data[y * modules + x] & 1))
                continue;
            for (int dy = 0; dy < scale; ++dy)
                for (int dx = 0; dx < scale; ++dx)
                    picture.setPixel((x + quiet) * scale + dx, (y + quiet) * scale + dy, qRgb(0, 0, 0));
        }
    }
    return picture;
}

QString PhoneQr::dataUrl(const QString &text, int scale)
{
    const QImage picture = image(text, scale);
    if (picture.isNull())
        return QString();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}
