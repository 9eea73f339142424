#pragma once

#include <QSocketNotifier>
#include <QTimer>

#include <memory>
#include <vector>

#include "GpioAccess.h"
#include "GpioPlatform.h"
#include "SysfsExports.h"

struct gpiod_chip;
struct gpiod_line;

// The push-buttons through the kernel's GPIO character device (libgpiod): each line is
// requested as an input with pull-up and both-edge events, and its event file wakes the program
// only when the line changes. Edges carry the kernel's time stamps, so a press read late is
// still judged by when it happened. Lines that cannot be had (busy, no permission, chip missing)
// are asked for again once a second.
class ChardevGpio : public GpioAccess
{
    Q_OBJECT

public:
    // True when the platform has a GPIO character device at all.
    static bool available(const GpioPlatform &platform);

    explicit ChardevGpio(const GpioPlatform &platform, QObject *parent = nullptr);
    ~ChardevGpio() override;

    QStringList lineIds() const override;
    QString describe() const override { return QStringLiteral("the GPIO character device"); }
    void setBoard(const BoardProfile &board) override { m_board = board; }
    void prepare(const QVector<GpioLine> &lines) override;
    // Edges wake the program: nothing is polled.
    bool polled() const override { return false; }
    qint64 nowNs() const override;
    Hold hold() const override;

    // A released line must stay high this long before the next press counts.
    static constexpr int releaseMs = 20;

private:
    struct Line
    {
        GpioLine config;
        QString id; // chip:offset once found
        gpiod_chip *chip = nullptr;
        gpiod_line *line = nullptr;
        std::unique_ptr<QSocketNotifier> notifier;
    };

    QStringList chipPaths() const;
    gpiod_chip *openChip(const Line &line, const QString &chip, bool quiet = false);
    bool locate(Line &line, unsigned *offset);
    bool request(int index);
    void requestMissing();
    void readEvents(int index);
    void release(Line &line);
    void fail(const Line &line, const QString &what);

    GpioPlatform m_platform;
    BoardProfile m_board;
    SysfsExports m_exports;
    std::vector<Line> m_lines;
    QTimer m_retryTimer;
};
