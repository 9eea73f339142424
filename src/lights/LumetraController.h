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

    Q_INVOKABLE QString getCurrentTime();

signals:
    void lightsControllerStateChanged(QJsonObject json);

private slots:
    void yellowTimerTimeout();
    void redTimerTimeout();

public slots:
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
