#pragma once

#include <QObject>

#include <memory>

#include "GantryReport.h"

class Clock;
class ClockTimer;
class LumetraController;
class StripModel;

// The unit's report of what it shows (GantryReport), built from its own lamps, strip, panel
// brightness and panel sender: sent after every change it applies, once the change's call has
// run (a call that changes several things gives one report), and at least once a second
// while nothing changes. The blinking of the yellow is no change: the report says it blinks.
class GantryReporter : public QObject
{
    Q_OBJECT

public:
    static constexpr int quietIntervalMs = 1000;
    // Reports a flood of calls causes come at most this often: the unit never sends its operator
    // more reports than this, whoever makes it change.
    static constexpr int minIntervalMs = 20;

    GantryReporter(LumetraController *lights, StripModel *strip, Clock &clock, QObject *parent = nullptr);
    ~GantryReporter() override;

    GantryReport current() const;

    // The brightness the panel sender was last given and whether it took it.
    void setPanel(int brightness, bool took);
    // Whether the panel sender took the last panel frame passed to it.
    void setPanelTook(bool took);
    void setSenderRunning(bool running);
    // A panel's report says it is one and shows no lamps.
    void setPanelRole(bool panel);
    // The operator's call has run, whether it changed anything or not: the operator hears the
    // outcome at once, right here unless a report went out less than minIntervalMs ago (a
    // re-sent state that changed nothing is confirmed too).
    void callRun();

signals:
    // The "FUNC:" datagram for the operator.
    void report(const QString &command);

private:
    void changed();
    void sendSoon();
    void send();

    LumetraController *m_lights;
    StripModel *m_strip;
    Clock &m_clock;
    std::unique_ptr<ClockTimer> m_timer;
    GantryReport m_sent;
    qint64 m_sentAtMs = -1;
    int m_brightness = 0;
    bool m_took = true;
    bool m_senderRunning = false;
    bool m_panelRole = false;
};
