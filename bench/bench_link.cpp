// The work the app link does per message: encoding a panel frame and building a call text.
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include "LinkMessages.h"
#include "PanelImageEncoder.h"

namespace {

// A frame as the screen grabs it: white text on black, 160 x 40, premultiplied ARGB.
QImage strip()
{
    QImage image(160, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setPen(Qt::white);
    painter.drawRect(10, 5, 140, 30);
    painter.drawLine(0, 0, 159, 39);
    return image;
}

void BM_EncodeFrame(benchmark::State &state)
{
    const QImage image = strip();
    for (auto _ : state) {
        QByteArray frame = QByteArray("SCOREBOARD:0,0,800,") + PanelImageEncoder(image).encode(160);
        benchmark::DoNotOptimize(frame);
    }
}

void BM_EncodeGreyFrame(benchmark::State &state)
{
    const QImage image = strip().convertToFormat(QImage::Format_Grayscale8);
    for (auto _ : state) {
        QByteArray bitmap = PanelImageEncoder(image).encode(160);
        benchmark::DoNotOptimize(bitmap);
    }
}

void BM_CallText(benchmark::State &state)
{
    const QString rest = QStringLiteral("showSimpleText()\t\"00:04:59\"\ttrue\t40\ttrue");
    for (auto _ : state) {
        auto call = LinkMessages::callText(rest);
        benchmark::DoNotOptimize(call);
    }
}

} // namespace

BENCHMARK(BM_EncodeFrame);
BENCHMARK(BM_EncodeGreyFrame);
BENCHMARK(BM_CallText);
BENCHMARK_MAIN();
