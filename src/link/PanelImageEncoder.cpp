#include "PanelImageEncoder.h"

PanelImageEncoder::PanelImageEncoder(const QImage &image)
    : m_image(image)
{
}

QByteArray PanelImageEncoder::encode(int maxWidth)
{
    QImage grey = m_image.convertToFormat(QImage::Format_Grayscale8);
    if (grey.width() > maxWidth) {
        grey = grey.scaledToWidth(maxWidth, Qt::FastTransformation)
                   .convertToFormat(QImage::Format_Mono, Qt::MonoOnly)
                   .convertToFormat(QImage::Format_Grayscale8);
    }
    m_threshold = 16;

    const int width = grey.width();
    const int height = grey.height();
    if (width <= 0 || height <= 0)
        return {};
    const int rowBytes = (width + 7) / 8;
    QByteArray bitmap(rowBytes * height, Qt::Uninitialized);
    auto *out = reinterpret_cast<uchar *>(bitmap.data());
    const uchar threshold = uchar(m_threshold);
    for (int y = 0; y < height; ++y) {
        const uchar *row = grey.constScanLine(y);
        int x = 0;
        for (int group = 0; group < rowBytes; ++group) {
            uchar byte = 0;
            const int stop = qMin(x + 8, width);
            for (int bit = 0; x < stop; ++x, ++bit)
                byte |= uchar(row[x] >= threshold) << bit;
            *out++ = byte;
        }
    }
    return bitmap;
}
