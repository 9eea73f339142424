#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>

#include <array>

// The start gantry: four red lamps, one yellow lamp and their sequences. The hardware
// push-buttons are PushButtons.
class LumetraController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QJsonObject state READ getState NOTIFY lightsControllerStateChanged)

public:
    explicit LumetraController(QObject *parent = nullptr);
    ~LumetraController() override;

    QJsonObject getState() const;

    // Whether the start-up lamp test still runs (an operator's start or reset ends it).
    bool lampTestRunning() const;

    // The lamps as the operator decided them, for a unit that catches up with this strip: dark
    // while the start-up lamp test runs, which is this box's own and ends dark.
    Q_INVOKABLE QJsonObject decidedState() const;

    Q_INVOKABLE QString getCurrentTime();

signals:
    void lightsControllerStateChanged(QJsonObject json);

private slots:
    void yellowTimerTimeout();
    void redTimerTimeout();

public slots:
    // The operator's lamps, as a unit that has just become the peer is told them: runs the
    // sequences directly, so a start under way starts here from the beginning and catches up
    // within its three seconds. Dark lamps leave a running lamp test to end dark by itself.
    void showLamps(bool red0, bool red1, bool red2, bool red3, bool yellow);
    void resetReds();
    void toggleYellow();
    void doRollingStart();
    void doStandingStart();

private:
    // What the red timer does when it fires next.
    enum class LampStep {
        NextRed,       // a standing start lights one more red, a second after the last
        AllRedsLit,    // nothing more to do
        LampTestOn,    // the lamp test lights every red
        LampTestOff,   // and puts everything out five seconds later
    };

    void publish();
    // The first `count` reds lit, the rest dark.
    void lightReds(int count);

    std::array<bool, 4> m_red{};
    LampStep m_step = LampStep::NextRed;
    int m_redsLit = 0;
    bool m_yellow = false;
    QTimer m_yellowTimer;
    QTimer m_redTimer;
};
