#pragma once

#include <QDate>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QVector>

#include "RecordClock.h"
#include "RecordRow.h"
#include "RecordStore.h"

// The race record as the screen sees it: every lamp action, text and feed event becomes a
// row with the wall-clock time, the feed's time at that moment and who did it, and the start
// (the reset that puts the reds out) a row with its hold time. Rows go to RecordStore's
// thread; nothing here waits for the disk, except an export.
//
// In the programs the lamp rows come from LampRecorder, whatever moved the lamps; the screen
// only says who acts (noteSource) and records its panel texts (recordText).
class RaceRecord : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int holdMs READ holdMs NOTIFY holdMsChanged)
    Q_PROPERTY(bool holding READ holding NOTIFY holdingChanged)
    Q_PROPERTY(int holdLimitMs READ holdLimitMs WRITE setHoldLimitMs NOTIFY holdLimitMsChanged)
    Q_PROPERTY(QVariantList lastStarts READ lastStarts NOTIFY lastStartsChanged)
    Q_PROPERTY(QString databasePath READ databasePath CONSTANT)
    // Why the last rows could not be written (disk full, no SQLite driver); empty while all is
    // well.
    Q_PROPERTY(QString writeError READ writeError NOTIFY writeErrorChanged)

public:
    static constexpr int defaultHoldLimitMs = 2000;
    static constexpr int holdTickMs = 100;
    static constexpr int lastStartsShown = 10;
    // A noted source counts for the action that follows within this time, then lapses.
    static constexpr int sourceValidMs = 1000;
    static constexpr int retentionIntervalMs = 24 * 60 * 60 * 1000;

    // The file in the program's data folder (AppDataLocation), the system clocks.
    explicit RaceRecord(QObject *parent = nullptr);
    // `folder` empty: the program's data folder.
    RaceRecord(const QString &folder, qint64 maxBytes, RecordClock clock, QObject *parent = nullptr);
    ~RaceRecord() override;

    // Who acts when no source was noted: "screen" on the operator program, "link" on the unit.
    void setDefaultSource(const QString &source) { m_defaultSource = source; }

    // The screen says who acts ("key", "screen", "push-button", "link", "phone 10.0.0.7")
    // just before the action.
    Q_INVOKABLE void noteSource(const QString &source);

    Q_INVOKABLE void recordLampTest();
    Q_INVOKABLE void recordStandingStart();
    Q_INVOKABLE void recordRollingStart();
    // Red `number` (1 to 4) of a standing start has lit.
    Q_INVOKABLE void recordRed(int number);
    // The reds went out: the start itself while they were held, otherwise a plain reset.
    Q_INVOKABLE void recordReset();
    Q_INVOKABLE void recordYellow(bool on);
    Q_INVOKABLE void recordText(const QString &text);
    // The feed announced a run ($B/$I) with this name (OrbitsSource::runAnnounced).
    Q_INVOKABLE void recordRunStart(const QString &name);
    // By kind name, as stored: "lamp_test", "standing_start", "rolling_start", "red" (detail
    // 1 to 4), "reset", "yellow_on", "yellow_off", "text", "run"; `source` as for noteSource
    // (empty: the one noted, or the default). False for any other kind.
    Q_INVOKABLE bool record(const QString &kind, const QString &detail = QString(),
                            const QString &source = QString());

    // The day's rows as CSV, and written to race-record-YYYY-MM-DD.csv in `folder` (empty:
    // the data folder). An invalid day means today. Returns the file's path, empty on failure.
    Q_INVOKABLE QString dayCsv(const QDate &day = QDate());
    Q_INVOKABLE QString exportDay(const QDate &day = QDate(), const QString &folder = QString());

    int holdMs() const { return m_holdMs; }
    bool holding() const { return m_holding; }
    int holdLimitMs() const { return m_holdLimitMs; }
    void setHoldLimitMs(int ms);
    QVariantList lastStarts() const;
    QString databasePath() const { return m_store.path(); }
    QString writeError() const { return m_writeError; }

    RecordStore &store() { return m_store; }

public slots:
    // The feed's latest run data (OrbitsSource::runDataUpdated): kept for the next rows; a
    // new flag is a row of its own.
    void setFeed(const QJsonObject &runData);

signals:
    void holdMsChanged();
    void holdingChanged();
    void holdLimitMsChanged();
    void lastStartsChanged();
    void writeErrorChanged();
    // Every row up to `sequence` (counted from 1 in this run) is on disk.
    void committed(qint64 sequence);

private:
    enum class StartKind { None, Standing, Rolling };

    void write(const QString &kind, const QString &detail, const QString &source, qint64 holdMs = -1);
    QString takeSource(const QString &fallback);
    // The reds went out: the start while they were held, otherwise a reset.
    void lightsOut(const QString &source);
    void beginHold();
    void endHold();
    void tick();
    void addStart(const RecordRow &row);
    QDate today() const;

    RecordClock m_clock;
    QString m_defaultSource = QStringLiteral("screen");
    QString m_notedSource;
    qint64 m_notedAtMs = 0;
    // The source of the standing start, for its reds.
    QString m_startSource;
    // Who put the reds out last, and when.
    QString m_lastOutSource;
    qint64 m_lastOutMs = 0;
    StartKind m_start = StartKind::None;
    bool m_holding = false;
    qint64 m_holdStartMs = 0;
    int m_holdMs = 0;
    int m_holdLimitMs = defaultHoldLimitMs;
    QTimer m_holdTimer;
    QTimer m_retentionTimer;

    QString m_feedTimeOfDay;
    QString m_feedElapsed;
    QString m_flag;
    QString m_runName;

    QVector<RecordRow> m_starts;
    QString m_writeError;
    RecordStore m_store;
};
