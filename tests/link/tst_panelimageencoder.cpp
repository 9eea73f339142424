/*
 * Checks that PanelImageEncoder turns an image into a one-bit bitmap for a panel 160 pixels wide.
 * Each row takes (width + 7) / 8 bytes, and pixel x of a row sits in bit x % 8 of byte x / 8, set
 * when its grey level is 16 or more. Each case builds an image, encodes it through a fresh encoder
 * and compares the bytes. Images wider than 160 are scaled down and dithered, narrower ones are
 * packed at their own width, and the caller's image must come back unchanged.
 */
#include <QTest>

#include "PanelImageEncoder.h"

namespace {

// An opaque image of one grey level in premultiplied ARGB; grey 0 gives all black, 255 all white.
QImage filled(int w, int h, int grey)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(grey, grey, grey));
    return img;
}

// A black image with one white pixel, so exactly one bit of the bitmap should be set.
QImage withPixel(int w, int h, int x, int y)
{
    QImage img = filled(w, h, 0);
    img.setPixelColor(x, y, Qt::white);
    return img;
}

// The indices of the non-zero bytes and their values, as "index:value" texts.
QStringList litBytes(const QByteArray &bitmap)
{
    QStringList lit;
    for (int i = 0; i < bitmap.size(); ++i)
        if (bitmap.at(i))
            lit << QStringLiteral("%1:%2").arg(i).arg(uchar(bitmap.at(i)));
    return lit;
}

} // namespace

class TestPanelImageEncoder : public QObject
{
    Q_OBJECT

private slots:
    void encode_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<int>("size");
        QTest::addColumn<QStringList>("lit"); // ignored when allLit
        QTest::addColumn<bool>("allLit");
        QTest::newRow("all black") << filled(160, 40, 0) << 800 << QStringList{} << false;
        QTest::newRow("all white") << filled(160, 40, 255) << 800 << QStringList{} << true;
        // Greys 15 and 16 bracket the threshold: 16 is the lowest level that lights a pixel.
        QTest::newRow("grey 15 is dark") << filled(160, 40, 15) << 800 << QStringList{} << false;
        QTest::newRow("grey 16 is lit") << filled(160, 40, 16) << 800 << QStringList{} << true;
        // Bits fill each byte from the least significant up: x 0 is value 1 of byte 0, x 159 is
        // value 128 of byte 19, and row 39 starts at byte 39 * 20 = 780.
        QTest::newRow("top-left") << withPixel(160, 40, 0, 0) << 800 << QStringList{"0:1"} << false;
        QTest::newRow("top-right") << withPixel(160, 40, 159, 0) << 800 << QStringList{"19:128"} << false;
        QTest::newRow("bottom-left") << withPixel(160, 40, 0, 39) << 800 << QStringList{"780:1"} << false;
        // Row 1 starts at byte 20, so x 9 is byte 20 + 9 / 8 = 21, bit 9 % 8 = 1, value 2.
        QTest::newRow("x 9 row 1") << withPixel(160, 40, 9, 1) << 800 << QStringList{"21:2"} << false;
        // Grayscale8 is read by its byte value: grey 16 at x 17 of row 2 lands in byte 2 * 20 + 17
        // / 8 = 42, bit 1, value 2.
        QTest::newRow("grayscale input") << [] {
            QImage img(160, 40, QImage::Format_Grayscale8);
            img.fill(0);
            img.scanLine(2)[17] = 16;
            return img;
        }() << 800 << QStringList{"42:2"} << false;
        // A null image yields an empty bitmap, not a blank 800 bytes.
        QTest::newRow("null image") << QImage() << 0 << QStringList{} << false;
    }

    void encode()
    {
        QFETCH(QImage, image);
        QFETCH(int, size);
        QFETCH(QStringList, lit);
        QFETCH(bool, allLit);
        // Kept to prove that encode leaves the caller's pixels as they were.
        const QImage before = image;
        const QByteArray bitmap = PanelImageEncoder(image).encode(160);
        QCOMPARE(bitmap.size(), size);
        // Solid white must set every bit; the other cases list exactly which bytes are non-zero.
        if (allLit)
            QCOMPARE(bitmap, QByteArray(size, char(0xff)));
        else
            QCOMPARE(litBytes(bitmap), lit);
        QCOMPARE(image, before); // the caller's image is never changed
    }

    // The direct path for the screen's grabs must give exactly what the conversion to
    // Grayscale8 gives, near the threshold too.
    void grabsReadLikeTheGreyConversion_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("width");
        QTest::newRow("premultiplied ARGB") << int(QImage::Format_ARGB32_Premultiplied) << 160;
        QTest::newRow("premultiplied ARGB, narrow") << int(QImage::Format_ARGB32_Premultiplied) << 37;
        QTest::newRow("RGB32") << int(QImage::Format_RGB32) << 160;
    }

    void grabsReadLikeTheGreyConversion()
    {
        QFETCH(int, format);
        QFETCH(int, width);
        QImage img(width, 40, QImage::Format(format));
        quint32 seed = 12345;
        // A fixed-seed generator, so every run tests the same pixels and a failure can be
        // repeated.
        auto next = [&seed] { seed = seed * 1103515245u + 12345u; return (seed >> 16) & 0xff; };
        for (int y = 0; y < img.height(); ++y) {
            for (int x = 0; x < img.width(); ++x) {
                // Dark colours around the threshold, with every alpha.
                const int a = format == QImage::Format_RGB32 ? 255 : int(next());
                // Premultiplied channels may not exceed their alpha, so each is capped at a;
                // values 0 to 47 straddle the threshold of 16.
                auto channel = [&] { return qMin(a, int(next() % 48)); };
                const int r = channel(), g = channel(), b = channel();
                reinterpret_cast<QRgb *>(img.scanLine(y))[x] = qRgba(r, g, b, a);
            }
        }
        const QByteArray direct = PanelImageEncoder(img).encode(160);
        const QByteArray converted =
            PanelImageEncoder(img.convertToFormat(QImage::Format_Grayscale8)).encode(160);
        // Width 37 rounds up to 5 bytes a row, which tests packing into a part-filled last byte.
        QCOMPARE(direct.size(), (width + 7) / 8 * 40);
        QCOMPARE(direct, converted);
        // Guards against the two paths agreeing only because every pixel came out dark.
        QVERIFY(!litBytes(direct).isEmpty());
    }

    void narrowImagePackedAtItsOwnWidth()
    {
        const QByteArray bitmap = PanelImageEncoder(filled(100, 40, 255)).encode(160);
        // 100 pixels need 13 bytes a row: 12 full bytes cover x 0 to 95, and the last holds x 96
        // to 99 in bits 0 to 3, hence 0x0f.
        QCOMPARE(bitmap.size(), 13 * 40);
        for (int row = 0; row < 40; ++row) {
            QCOMPARE(bitmap.mid(row * 13, 12), QByteArray(12, char(0xff)));
            QCOMPARE(uchar(bitmap.at(row * 13 + 12)), uchar(0x0f)); // bits 4 to 7 stay 0
        }
    }

    void wideImageScaledAndDithered()
    {
        // Left half white, right half a mid grey that dithering breaks into dots.
        QImage img = filled(320, 80, 128);
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 160; ++x)
                img.setPixelColor(x, y, Qt::white);
        // 320 x 80 is halved to 160 x 40, so the white half fills bytes 0 to 9 of every row.
        const QByteArray bitmap = PanelImageEncoder(img).encode(160);
        QCOMPARE(bitmap.size(), 800);
        int litRight = 0;
        for (int row = 0; row < 40; ++row) {
            QCOMPARE(bitmap.mid(row * 20, 10), QByteArray(10, char(0xff)));
            for (int i = 10; i < 20; ++i)
                litRight += qPopulationCount(quint8(bitmap.at(row * 20 + i)));
        }
        // Roughly half of the grey half is lit, none of it solid.
        QVERIFY2(litRight > 3200 * 0.35 && litRight < 3200 * 0.65, qPrintable(QString::number(litRight)));
    }
};

QTEST_GUILESS_MAIN(TestPanelImageEncoder)
#include "tst_panelimageencoder.moc"
