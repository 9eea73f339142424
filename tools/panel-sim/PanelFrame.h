#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Decodes a panel frame ("SCOREBOARD:0,0,800," and a one-bit bitmap, 20 bytes a row, bit 0
// leftmost) into a picture, as the LED panel would show it.
namespace PanelFrame {

bool isFrame(const QByteArray &datagram);
// A 160-pixel-wide picture, white where lit; null when the datagram is not a frame.
QImage decode(const QByteArray &datagram);
// The picture as text, one line a row: '#' lit, '.' dark.
QString toText(const QImage &picture);

} // namespace PanelFrame
