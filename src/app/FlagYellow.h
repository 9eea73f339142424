#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <optional>

#include "Clock.h"
#include "LampEvent.h"

class LumetraController;
class TimingFeed;

// The yellow signal following the timing feed's flag, when the operator asks for it (off until
// then). While the flag is YELLOW the yellow is to be on, while it is GREEN off; any other flag
// leaves it as it is. An operator's own press of the yellow, from wherever, holds until the flag
// changes again. It acts only on what a live feed says: at a
// heartbeat, or when it is turned on within TimingFeed::staleAfterSeconds of the last one; it has
// no timer, so a quiet or lost feed never switches the yellow. It decides; the screen presses
// СИГНАЛ for it (toggleRequested), so the yellow changes as for any press, with the origin Feed.
class FlagYellow : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)

public:
    FlagYellow(LumetraController *lights, TimingFeed *feed, Clock &clock, QObject *parent = nullptr);

    bool enabled() const { return m_enabled; }
    // Turned on, it follows the flag in force from now on (an operator's yellow against it
    // included); turned off, it leaves the yellow as it is.
    void setEnabled(bool enabled);

    // The feed's run data: a heartbeat's carries the flag; an empty one (the feed lost, another
    // address) says nothing of it.
    void takeRunData(const QJsonObject &runData);

signals:
    void enabledChanged();
    // The yellow is to change: the screen presses СИГНАЛ with the origin Feed.
    void toggleRequested();

private:
    enum class Wanted { Nothing, On, Off };

    void lampEvent(const LampEvent &event);
    bool feedLive() const;
    Wanted wanted() const;
    // Asks for the change the flag wants, unless a press holds or the lamp test runs.
    void follow();

    LumetraController *m_lights;
    Clock &m_clock;
    bool m_enabled = false;
    // The flag of the last heartbeat, as the feed has it but for blanks around; none before the
    // first.
    std::optional<QString> m_flag;
    qint64 m_heartbeatMs = 0;
    // A heartbeat came since the feed was last lost or cleared.
    bool m_heartbeatLive = false;
    // The flag an operator's press came under: it holds until another comes.
    std::optional<QString> m_pressedUnder;
    bool m_pressHolds = false;
};
