#pragma once

#include <QImage>
#include <QString>

// A QR code (libqrencode) as a picture the screen can show.
class PhoneQr
{
public:
    // Black modules on white, `scale` pixels each, with the quiet zone around; null on failure.
    static QImage image(const QString &text, int scale = 4);
    // The same as a data: URL of a PNG, for an Image's source.
    static QString dataUrl(const QString &text, int scale = 4);
};
