#pragma once

#include <QByteArray>
#include <QImage>

// Reduces an image to the panel's one-bit bitmap: rows top to bottom, 8 pixels a byte with
// bit 0 leftmost, a pixel lit from grey level 16 up.
class PanelImageEncoder
{
public:
    explicit PanelImageEncoder(const QImage &image);

    QByteArray encode(int maxWidth);

private:
    QImage m_image;
    int m_threshold = 0;
};
