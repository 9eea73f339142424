// The panel encoder on images of random size, format and content.
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "PanelImageEncoder.h"

// Sets the image's width, height and format from the first three bytes and fills its bits from the
// rest. It then checks the bitmap's size, that spare bits are zero and that the source image is
// unchanged.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    // For example, a first byte of 100 gives width 200, which is scaled down to 160.
    const int width = data[0] * 2 % 400;  // up to 398: both the packing and the scaling path
    const int height = data[1] % 120;
    static const QImage::Format formats[] = {QImage::Format_ARGB32_Premultiplied,
                                             QImage::Format_Grayscale8, QImage::Format_RGB32,
                                             QImage::Format_Mono, QImage::Format_Indexed8};
    const QImage::Format format = formats[data[2] % 5];
    data += 3;
    size -= 3;

    QImage image;
    if (width > 0 && height > 0) {
        image = QImage(width, height, format);
        // Indexed and mono images need a colour table for their pixel values to mean anything.
        if (format == QImage::Format_Indexed8) {
            QVector<QRgb> table;
            for (int i = 0; i < 256; ++i)
                table.append(qRgb(i, 255 - i, i / 2));
            image.setColorTable(table);
        } else if (format == QImage::Format_Mono) {
            image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        }
        const size_t bytes = size_t(image.sizeInBytes());
        uchar *bits = image.bits();
        for (size_t i = 0; i < bytes; ++i)
            bits[i] = size ? data[i % size] : 0;
    }

    // The copy lets the check below catch any change the encoder makes to its input.
    const QImage before = image;
    const QByteArray bitmap = PanelImageEncoder(image).encode(160);
    const int w = width > 160 ? 160 : width;
    const int h = width > 160 ? image.scaledToWidth(160, Qt::FastTransformation).height() : height;
    if (image.isNull()) {
        if (!bitmap.isEmpty())
            std::abort();
    } else if (bitmap.size() != (w + 7) / 8 * h) {
        std::abort();
    }
    // Spare bits beyond the width stay 0.
    const int rowBytes = (w + 7) / 8;
    if (w % 8 && rowBytes) {
        // For width 13, 13 % 8 = 5, so the mask is 0xe0: the top three bits of each row's last
        // byte.
        const uchar spare = uchar(0xff << (w % 8));
        for (int y = 0; y < h; ++y)
            if (uchar(bitmap.at(y * rowBytes + rowBytes - 1)) & spare)
                std::abort();
    }
    if (!(image == before))
        std::abort();
    return 0;
}
