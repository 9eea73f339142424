/*
 * Turns a panel-frame datagram into a grayscale picture, and a picture into text. decode() checks
 * the header through isFrame(), then reads the bytes after it as rows of 20 bytes, 160 pixels a
 * row, the low bit of each byte leftmost.
 */
#include "PanelFrame.h"

namespace {
const QByteArray header = "SCOREBOARD:0,0,800,";
constexpr int width = 160;
constexpr int rowBytes = width / 8;
} // namespace

namespace PanelFrame {

bool isFrame(const QByteArray &datagram)
{
    return datagram.startsWith(header);
}

QImage decode(const QByteArray &datagram)
{
    if (!isFrame(datagram))
        return {};
    const QByteArray bitmap = datagram.mid(header.size());
    // Rows round down, so bytes of an incomplete last row are ignored.
    const int rows = bitmap.size() / rowBytes;
    QImage picture(width, rows, QImage::Format_Grayscale8);
    for (int y = 0; y < rows; ++y) {
        uchar *line = picture.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const uchar byte = uchar(bitmap.at(y * rowBytes + x / 8));
            // For x = 10 this reads byte 1 of the row and bit 2; a set bit gives 255, a clear one
            // 0.
            line[x] = (byte >> (x % 8)) & 1 ? 255 : 0;
        }
    }
    return picture;
}

QString toText(const QImage &picture)
{
    QString text;
    for (int y = 0; y < picture.height(); ++y) {
        const uchar *line = picture.constScanLine(y);
        for (int x = 0; x < picture.width(); ++x)
            text += line[x] ? QLatin1Char('#') : QLatin1Char('.');
        text += QLatin1Char('\n');
    }
    return text;
}

} // namespace PanelFrame
