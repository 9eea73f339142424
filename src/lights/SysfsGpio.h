#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <array>
#include <vector>

#include "GpioAccess.h"
#include "GpioPlatform.h"
#include "ShellProcess.h"
#include "SysfsExports.h"

// The push-buttons through the sysfs GPIO files: on the known board the `gpio` tool first makes
// the pins inputs with pull-up, then the pins are exported and their value files polled every
// 20 ms. The poll is the clock: each poll is one step of 20 ms, so a level seen at two polls in
// a row has lasted one step, however late the timer was.
class SysfsGpio : public GpioAccess
{
    Q_OBJECT

public:
    static constexpr int pollIntervalMs = 20;

    explicit SysfsGpio(const GpioPlatform &platform, QObject *parent = nullptr);
    ~SysfsGpio() override;

    void setBoard(const BoardProfile &board) override { m_board = board; }
    void prepare(const QVector<GpioLine> &lines) override;
    Hold hold() const override { return {pollStepNs, pollStepNs}; }
    qint64 nowNs() const override { return m_polls * pollStepNs; }
    bool polled() const override { return true; }
    QStringList lineIds() const override;
    QString describe() const override;

    // One poll of the value files; the poll timer calls it every 20 ms.
    void poll() override;
    // The 20 ms poll runs only while at least one value file is open.
    bool polling() const override { return m_pollTimer.isActive(); }

private:
    static constexpr qint64 pollStepNs = qint64(pollIntervalMs) * 1000000;

    struct Pin
    {
        QString button;
        QString number; // empty when the line has no sysfs number
        QString valuePath;
        QFile valueFile;
        bool warned = false;
    };

    enum class Step { ModeIn, ModeUp };

    QString resolve(const GpioLine &line);
    void runTool(Step step);
    void toolDone();
    void exportPins();
    void openValueFile(int index);
    void closeValueFile(Pin &pin);
    void checkValueFiles();
    void updatePolling();
    bool readLow(int index, bool *low);
    void cannotRead(Pin &pin);

    GpioPlatform m_platform;
    BoardProfile m_board;
    SysfsExports m_exports;
    std::vector<Pin> m_pins;
    qint64 m_polls = 0;
    QTimer m_pollTimer;
    QTimer m_retryTimer;
    ShellProcess m_tool;
    Step m_step = Step::ModeIn;
    bool m_ready = false;
    QElapsedTimer m_lastCheck;
};
