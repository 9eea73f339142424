#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QProcess;

// The board's LED-panel sender. It runs in a process group of its own with its output thrown
// away (its errors go to our standard error), so that nothing it writes can pile up here, and
// it is stopped as a whole group: SIGTERM, then SIGKILL after stopGraceMs. A sender that cannot
// be started or that ends by itself is logged once; it is not restarted.
class PanelSender : public QObject
{
    Q_OBJECT

public:
    static constexpr int stopGraceMs = 2000;

    explicit PanelSender(QObject *parent = nullptr);
    ~PanelSender() override;

    void start(const QString &program);
    // Returns when the whole group is gone, or after the SIGKILL.
    void stop();
    // The group stop() signals: 0 while there is none (never started, failed to start, ended).
    qint64 processGroup() const { return m_group; }
    bool running() const { return m_group != 0; }

signals:
    // The sender started, or ended (by itself, or stopped).
    void runningChanged(bool running);

private:
    std::unique_ptr<QProcess> m_process;
    qint64 m_group = 0;
    bool m_stopping = false;
};
