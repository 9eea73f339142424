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
        FirstRed,      // a standing start lights red 1
        SecondRed,
        ThirdRed,
        FourthRed,
        AllRedsLit,    // nothing more to do
        LampTestOn,    // the lamp test lights every red
        LampTestOff,   // and puts everything out five seconds later
    };

    void publish();
    void setReds(bool r0, bool r1, bool r2, bool r3);

    std::array<bool, 4> m_red{};
    LampStep m_step = LampStep::FirstRed;
    bool m_yellow = false;
    QTimer m_yellowTimer;
    QTimer m_redTimer;
};
