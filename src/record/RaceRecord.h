#pragma once

#include <QDate>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QVector>

#include "ActionOrigin.h"
#include "LampEvent.h"
#include "RecordClock.h"
#include "RecordKind.h"
#include "RecordRow.h"
#include "RecordStore.h"

// The race record as the screen sees it: every lamp action, text and feed event becomes a
// row with the wall-clock time, the feed's time at that moment and who did it, and the start
// (the reset that puts the reds out) a row with its hold time. Rows go to RecordStore's
// thread; nothing here waits for the disk, except an export.
//
// In the programs the lamp rows come from LampRecorder, one per event of the lights controller;
// the screen records its panel texts (recordText), each with its origin.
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
    static constexpr int retentionIntervalMs = 24 * 60 * 60 * 1000;

    // The file in the program's data folder (AppDataLocation), the system clocks.
    explicit RaceRecord(QObject *parent = nullptr);
    // `folder` empty: the program's data folder.
    RaceRecord(const QString &folder, qint64 maxBytes, RecordClock clock, QObject *parent = nullptr);
    ~RaceRecord() override;

    // The lamps' rows, one per event, with the origin it carries (LampRecorder connects the
    // controller): a start while the reds were held (LightsOut) is a "start" row with its hold.
    void recordLampEvent(const LampEvent &event);
    // An operator's text, with whoever put it on the strip.
    void recordText(const QString &text, const ActionOrigin &origin);
    // For QML: `origin` an ActionOrigin::Kind, as a number.
    Q_INVOKABLE void recordText(const QString &text, int origin);
    // The feed announced a run ($B/$I) with this name (OrbitsSource::runAnnounced).
    Q_INVOKABLE void recordRunStart(const QString &name);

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

    void write(RecordKind::Kind kind, const QString &detail, const QString &source, qint64 holdMs = -1);
    void beginHold();
    void endHold();
    void tick();
    void addStart(const RecordRow &row);
    QDate today() const;

    RecordClock m_clock;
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
