#include "PanelImageEncoder.h"

#include <QVarLengthArray>

#include <algorithm>

namespace {

// Eight bytes of 0 or 1 to one byte, the first as bit 0: the multiplication moves byte k's
// bit to bit 56 + k, whatever the byte order of the machine.
inline uchar packEight(const uchar *b)
{
    quint64 v = 0;
    for (int k = 0; k < 8; ++k)
        v |= quint64(b[k]) << (8 * k);
    return uchar((v * 0x0102040810204080ULL) >> 56);
}

// Packs rows of grey levels: bit k of a byte is pixel 8 * group + k, lit from the threshold
// up. `rowLevels(y, levels)` writes the grey levels of row y.
template<typename RowLevels>
QByteArray pack(int width, int height, uchar threshold, RowLevels &&rowLevels)
{
    if (width <= 0 || height <= 0)
        return {};
    const int rowBytes = (width + 7) / 8;
    QByteArray bitmap(rowBytes * height, Qt::Uninitialized);
    auto *out = reinterpret_cast<uchar *>(bitmap.data());
    QVarLengthArray<uchar, 256> bits(rowBytes * 8);
    for (int y = 0; y < height; ++y) {
        std::fill(bits.begin() + width, bits.end(), uchar(0)); // spare bits stay 0
        rowLevels(y, bits.data());
        uchar *b = bits.data();
        for (int x = 0; x < width; ++x)
            b[x] = b[x] >= threshold;
        for (int group = 0; group < rowBytes; ++group, b += 8)
            *out++ = packEight(b);
    }
    return bitmap;
}

// The same for premultiplied ARGB (or RGB32), one pass: qGray of the unpremultiplied pixel is
// (11 r + 16 g + 5 b) / 32, so a pixel is lit when 11 r + 16 g + 5 b >= 32 * threshold.
QByteArray packArgb(const QImage &image, uchar threshold)
{
    const int width = image.width();
    const int height = image.height();
    if (width <= 0 || height <= 0)
        return {};
    const int rowBytes = (width + 7) / 8;
    const uint limit = 32u * threshold;
    QByteArray bitmap(rowBytes * height, Qt::Uninitialized);
    auto *out = reinterpret_cast<uchar *>(bitmap.data());
    auto lit = [limit](QRgb pixel) {
        if (qAlpha(pixel) != 255)
            pixel = qUnpremultiply(pixel);
        return uint(qRed(pixel) * 11 + qGreen(pixel) * 16 + qBlue(pixel) * 5) >= limit;
    };
    QVarLengthArray<uchar, 256> bits(rowBytes * 8);
    for (int y = 0; y < height; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        // Opaque pixels first, branch-free, so that the compiler can use vector instructions;
        // a row with any translucent pixel is done again the slow way.
        uchar *b = bits.data();
        uint opaque = 0xff;
        for (int x = 0; x < width; ++x) {
            const uint p = row[x];
            opaque &= p >> 24;
            b[x] = uchar((((p >> 16) & 0xff) * 11 + ((p >> 8) & 0xff) * 16 + (p & 0xff) * 5) >= limit);
        }
        if (opaque != 0xff) {
            for (int x = 0; x < width; ++x)
                b[x] = uchar(lit(row[x]));
        }
        std::fill(b + width, b + rowBytes * 8, uchar(0)); // spare bits stay 0
        for (int group = 0; group < rowBytes; ++group, b += 8)
            *out++ = packEight(b);
    }
    return bitmap;
}

} // namespace

PanelImageEncoder::PanelImageEncoder(const QImage &image)
    : m_image(image)
{
}

QByteArray PanelImageEncoder::encode(int maxWidth)
{
    m_threshold = 16;
    const uchar threshold = uchar(m_threshold);
    const QImage::Format format = m_image.format();

    // The screen's grabs come as premultiplied ARGB and fit the panel: read their grey levels
    // in place, as the conversion to Grayscale8 computes them, without building a grey image.
    if ((format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_RGB32)
        && m_image.width() <= maxWidth) {
        return packArgb(m_image, threshold);
    }

    QImage grey = m_image.convertToFormat(QImage::Format_Grayscale8);
    if (grey.width() > maxWidth) {
        grey = grey.scaledToWidth(maxWidth, Qt::FastTransformation)
                   .convertToFormat(QImage::Format_Mono, Qt::MonoOnly)
                   .convertToFormat(QImage::Format_Grayscale8);
    }
    const int width = grey.width();
    return pack(width, grey.height(), threshold, [&grey, width](int y, uchar *levels) {
        std::copy_n(grey.constScanLine(y), width, levels);
    });
}
