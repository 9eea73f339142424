#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>

#include <array>

#include "GpioPlatform.h"
#include "ShellProcess.h"

// The start gantry: four red lamps, one yellow lamp, their sequences, and the four hardware
// push-buttons that the operator uses instead of the screen.
class LumetraController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QJsonObject state READ getState NOTIFY lightsControllerStateChanged)

public:
    explicit LumetraController(QObject *parent = nullptr);
    explicit LumetraController(const GpioPlatform &platform, QObject *parent = nullptr);
    ~LumetraController() override;

    QJsonObject getState() const;

    Q_INVOKABLE QString getCurrentTime();

    // One poll of the push-buttons; the poll timer calls it every 20 ms.
    void pollButtons();

    // Pin numbers in button order, as selected by the board detection.
    QStringList pinNumbers() const;

    // The board is prepared in the background; the buttons count from then on.
    bool buttonsReady() const { return m_buttonsReady; }
    // The 20 ms poll runs only while at least one value file is open.
    bool buttonsPolled() const { return m_buttonPollTimer.isActive(); }

signals:
    void lightsControllerStateChanged(QJsonObject json);
    void buttonPressed(QString button);
    void buttonsPrepared();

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

    struct PushButton
    {
        const char *name;
        QString pin;
        QString valuePath;
        QFile valueFile;
        bool accepted = false;
        bool previousSample = false;
        bool warned = false;
    };

    enum class Preparation { BoardQuery, ModeIn, ModeUp };

    void publish();
    void setReds(bool r0, bool r1, bool r2, bool r3);
    void setPins(const std::array<const char *, 4> &pins);
    void setUpButtons();
    void runShell(Preparation step, const QString &script);
    void shellDone();
    QString gpioScript(const char *mode) const;
    void finishPreparation();
    void openValueFile(PushButton &button);
    void closeValueFile(PushButton &button);
    void checkValueFiles();
    void updatePolling();

    GpioPlatform m_platform;

    std::array<bool, 4> m_red{};
    LampStep m_step = LampStep::FirstRed;
    bool m_yellow = false;
    QTimer m_yellowTimer;
    QTimer m_redTimer;
    QTimer m_buttonPollTimer;
    QTimer m_valueRetryTimer;
    QTimer m_shellTimer;
    ShellProcess m_shell;
    Preparation m_preparation = Preparation::BoardQuery;
    bool m_buttonsReady = false;
    bool m_warnedNoGpio = false;
    QElapsedTimer m_lastValueCheck;

    std::array<PushButton, 4> m_buttons;
};
