#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QPair>
#include <QString>
#include <QVector>

#include <memory>
#include <optional>

#include "GantryReport.h"

class AppLink;
class Clock;
class ClockTimer;
class StripModel;

// Whether the gantry shows what the strip shows: the unit's reports (GantryReport) against the
// strip's model, in the operator's words. A change counts as confirmed once a report agrees with
// it; a change not confirmed within confirmMs, reports that disagree for as long, and a reporting
// unit silent for silentMs are what the operator must see at once. While the gantry disagrees or is silent
// the strip's state goes out again with absolute calls (the catch-up's, never a button's), so
// that a lost datagram is mended and a doubled one starts nothing. A unit that has never reported
// since it was connected is "без подтверждения", no alarm: its program does not report.
//
// The screen, the phone page and the record read it (Program.gantry).
class GantryConfirmation : public QObject
{
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    // The state in the operator's words.
    Q_PROPERTY(QString text READ text NOTIFY stateChanged)
    // Whether the text is the operator's alarm (warning colour).
    Q_PROPERTY(bool warning READ warning NOTIFY stateChanged)
    // The unit's panel sender as the last report says: "" while it runs and took the last
    // datagram, else what is wrong.
    Q_PROPERTY(QString panelSender READ panelSender NOTIFY stateChanged)

public:
    enum class State {
        NoUnit,      // no unit connected: nothing to confirm
        Unconfirmed, // a unit whose program does not report
        Confirmed,   // the last report agrees with the strip
        Differs,     // a change not confirmed in time, or a report that disagrees
        Silent,      // a reporting unit has said nothing for silentMs
    };
    Q_ENUM(State)

    static constexpr int confirmMs = 300;
    static constexpr int silentMs = 1500;
    // A change not yet confirmed after this long goes out again, and again this often while
    // the gantry disagrees; while it is silent, at the slower pace, except within the second a
    // change has to be confirmed in (a lossy network can make a live unit seem silent).
    static constexpr int resendAfterMs = 150;
    static constexpr int resendIntervalMs = 50;
    static constexpr int silentResendIntervalMs = 500;
    static constexpr int changeDueMs = 1000;

    GantryConfirmation(StripModel *strip, Clock &clock, QObject *parent = nullptr);
    ~GantryConfirmation() override;

    State state() const { return m_state; }
    QString text() const;
    bool warning() const { return m_state == State::Differs || m_state == State::Silent; }
    QString panelSender() const;

    // What the strip says the gantry should show, as a unit would report it.
    GantryReport expected() const;
    std::optional<GantryReport> lastReport() const { return m_report; }

    // An action was just recorded as `ticket` (the race record's row): actionConfirmed follows
    // with the first report after it that agrees with the strip, if a reporting unit is
    // connected and one comes within forgetAfterMs; never from a panel, which shows no lamps.
    void awaitConfirmation(qint64 ticket);
    static constexpr int forgetAfterMs = 10000;

    // What differs, in the operator's words ("табло: 2 красных, здесь 4"); empty when nothing.
    static QString difference(const GantryReport &gantry, const GantryReport &here);

public slots:
    void reported(const GantryReport &report);

signals:
    void stateChanged();
    // A change of the strip was confirmed by the gantry this long after it was made.
    void confirmed(qint64 afterMs);
    void actionConfirmed(qint64 ticket, qint64 afterMs);

private:
    void followLink();
    void stripChanged();
    void evaluate();
    void setState(State state, const QString &difference);
    void resend();
    // Takes the lamps a unit reports lit while nobody here has decided any.
    void adopt(const GantryReport &report);
    void schedule();
    int resendInterval(qint64 now) const;
    bool connected() const;
    // Whether the report shows what is expected (the unit's own lamp test ends dark).
    static bool agrees(const GantryReport &gantry, const GantryReport &here);
    static bool lampsAgree(const GantryReport &gantry, const GantryReport &here);

    StripModel *m_strip;
    Clock &m_clock;
    QPointer<AppLink> m_link;
    QMetaObject::Connection m_reports;
    std::unique_ptr<ClockTimer> m_timer;
    State m_state = State::NoUnit;
    QString m_difference;
    GantryReport m_expected;
    // When the strip last changed, and whether that change waits for its confirmation.
    qint64 m_changedAtMs = 0;
    // The same moment on the machine's clock, finer than milliseconds, for the log's figures.
    QElapsedTimer m_changedWatch;
    bool m_pending = false;
    // Since when the reports have disagreed with the strip (or the strip with them): -1 while
    // they agree. A disagreement that lasts confirmMs is the operator's alarm.
    qint64 m_disagreeSinceMs = -1;
    std::optional<GantryReport> m_report;
    qint64 m_reportAtMs = -1;
    qint64 m_resentAtMs = -1;
    bool m_wasConnected = false;
    // Recorded actions that wait for a report that agrees: ticket and time.
    QVector<QPair<qint64, qint64>> m_awaiting;
    QString m_peerAddress;
};
