#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <array>
#include <limits>

#include "ActionOrigin.h"
#include "Clock.h"
#include "ClockTimer.h"
#include "LampEvent.h"

// The start gantry: four red lamps, one yellow lamp and their sequences, on a Clock (the real one
// in the programs, a ManualClock in tests). Every action takes the origin of whoever acts and
// says what it did as lampEvent; `state` is the lamps themselves, for the screen and the wire.
// The hardware push-buttons are PushButtons.
class LumetraController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QJsonObject state READ getState NOTIFY lightsControllerStateChanged)
    // A start was pressed while one ran, a few seconds ago: the screen says it was ignored.
    Q_PROPERTY(bool startIgnoredNotice READ startIgnoredNotice NOTIFY startIgnoredNoticeChanged)

public:
    static constexpr int yellowBlinkMs = 500;
    static constexpr int redStepMs = 1000;
    // From a standing start to its first red.
    static constexpr int firstRedMs = 20;
    // The lamp test lights the reds this long after it begins, and puts all out after lampTestMs.
    static constexpr int lampTestRedsMs = 500;
    static constexpr int lampTestMs = 5000;
    // How long the screen says that a start was ignored.
    static constexpr int ignoredNoticeMs = 4000;

    explicit LumetraController(QObject *parent = nullptr);
    explicit LumetraController(Clock &clock, QObject *parent = nullptr);
    ~LumetraController() override;

    QJsonObject getState() const;

    // The start-up lamp test: all reds and the blinking yellow for five seconds, then dark. The
    // program starts it once whoever follows the events is connected.
    void startLampTest();
    // Whether the start-up lamp test still runs (an operator's start or reset ends it).
    bool lampTestRunning() const;

    // A standing start's reds are lighting, or a start's reds are held: a further start is
    // ignored until a reset, since reds going out is the start signal itself.
    bool startRunning() const;
    bool startIgnoredNotice() const { return m_ignoredNotice; }

    // The lamps as the operator decided them, for a unit that catches up with this strip: dark
    // while the start-up lamp test runs, which is this box's own and ends dark.
    Q_INVOKABLE QJsonObject decidedState() const;
    // How long the four reds have been held since a start lit them all; -1 while they are not.
    qint64 heldMs() const;

    Q_INVOKABLE QString getCurrentTime();

    // The actions, each with its origin. QML passes an ActionOrigin::Kind (ActionOrigin.Key and
    // so on) as a number: the engine converts no other class's enumeration. A start returns
    // whether it acted: one while a start runs (startRunning) is ignored, whoever pressed it,
    // and only told as StartIgnored. Reset and the yellow always act.
    Q_INVOKABLE void resetReds(int origin, const QString &phoneSession = QString());
    Q_INVOKABLE void toggleYellow(int origin, const QString &phoneSession = QString());
    Q_INVOKABLE bool doRollingStart(int origin, const QString &phoneSession = QString());
    Q_INVOKABLE bool doStandingStart(int origin, const QString &phoneSession = QString());
    // The operator's lamps, as a unit that has just become the peer is told them (by the link):
    // runs the sequences directly, so a start under way starts here from the beginning and
    // catches up within its three seconds. Dark lamps leave a running lamp test to end dark by
    // itself.
    Q_INVOKABLE void showLamps(bool red0, bool red1, bool red2, bool red3, bool yellow);

    // What a unit reports it shows, taken by an operator that had decided nothing: four reds
    // held `heldMs` already (their hold runs from then), the blinking yellow. Fewer reds are a
    // sequence under way there and are left alone. Origin Gantry.
    void adoptLamps(int reds, bool yellow, qint64 heldMs);

    void resetReds(const ActionOrigin &origin);
    void toggleYellow(const ActionOrigin &origin);
    bool doRollingStart(const ActionOrigin &origin);
    bool doStandingStart(const ActionOrigin &origin);

signals:
    // The lamps changed. Emitted before the yellow timer starts or stops: its "yellowActive" is
    // the one before a toggle, while `state` read afterwards is new.
    void lightsControllerStateChanged(QJsonObject json);
    // What happened, at once, in order (LampEvent says which events there are).
    void lampEvent(const LampEvent &event);
    void startIgnoredNoticeChanged();

private:
    // What the red timer does when it fires next.
    enum class LampStep {
        NextRed,       // a standing start lights one more red, a second after the last
        AllRedsLit,    // nothing more to do
        LampTestOn,    // the lamp test lights every red
        LampTestOff,   // and puts everything out five seconds later
    };

    void yellowTimerTimeout();
    void redTimerTimeout();
    void publish();
    void tell(LampEvent::Kind kind, const ActionOrigin &origin, int red = 0, qint64 holdMs = -1);
    // An action cuts a running lamp test short; its blinking yellow goes on as a yellow of its own.
    void endLampTest(const ActionOrigin &origin);
    // The reds go out: while they were held that is the start itself.
    void redsOut(const ActionOrigin &origin);
    // The first `count` reds lit, the rest dark.
    void lightReds(int count);
    // The starts themselves; the link's catch-up (showLamps) runs them unguarded, since it
    // copies the operator's lamps rather than pressing anything.
    void rollingStart(const ActionOrigin &origin);
    void standingStart(const ActionOrigin &origin);
    bool ignoreStart(const ActionOrigin &origin, bool rolling);
    void setIgnoredNotice(bool shown);

    Clock &m_clock;
    std::array<bool, 4> m_red{};
    LampStep m_step = LampStep::NextRed;
    int m_redsLit = 0;
    bool m_yellow = false;
    // The yellow blinks as the lamp test's, not as anyone's signal.
    bool m_testYellow = false;
    // When the four reds were all lit by a start; notHeld while they are not held.
    // Any time may be a start of the hold, even one before the clock's zero (a hold adopted
    // from the unit): this one stands for none.
    static constexpr qint64 notHeld = std::numeric_limits<qint64>::min();
    qint64 m_heldSinceMs = notHeld;
    // Who began the standing start whose reds light now.
    ActionOrigin m_startOrigin;
    ClockTimer *m_yellowTimer;
    ClockTimer *m_redTimer;
    ClockTimer *m_noticeTimer;
    bool m_ignoredNotice = false;
};
