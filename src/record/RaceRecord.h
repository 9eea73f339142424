#pragma once

#include <QDate>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QVector>

#include "ActionOrigin.h"
#include "LampEvent.h"
#include "RecordClock.h"
#include "RecordExporter.h"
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
    // Why the rows cannot be written now (disk full, no SQLite driver, another program's
    // file); empty while all is well.
    Q_PROPERTY(QString writeError READ writeError NOTIFY writeErrorChanged)
    // Rows waiting in memory for the disk.
    Q_PROPERTY(int pendingRows READ pendingRows NOTIFY pendingRowsChanged)
    // Rows lost for good, as the record counts them (it lasts across runs).
    Q_PROPERTY(qint64 rowsLost READ rowsLost NOTIFY rowsLostChanged)
    // What happened to the record that the operator has not acknowledged yet, oldest first.
    Q_PROPERTY(QStringList notices READ notices NOTIFY noticesChanged)
    Q_PROPERTY(bool exporting READ exporting NOTIFY exportingChanged)
    // The last export's outcome for the panel, and whether it wrote every row the panel lists.
    Q_PROPERTY(QString exportStatus READ exportStatus NOTIFY exportingChanged)
    Q_PROPERTY(bool exportSaved READ exportSaved NOTIFY exportingChanged)

public:
    static constexpr int defaultHoldLimitMs = 2000;
    static constexpr int holdTickMs = 100;
    static constexpr int lastStartsShown = 10;
    static constexpr int retentionIntervalMs = 24 * 60 * 60 * 1000;
    static constexpr int noticesKept = 20;

    // The file in the program's data folder (AppDataLocation), the system clocks.
    explicit RaceRecord(QObject *parent = nullptr);
    // `folder` empty: the program's data folder.
    RaceRecord(const QString &folder, qint64 maxBytes, RecordClock clock, QObject *parent = nullptr,
               int maxPendingRows = RecordStore::defaultMaxPendingRows,
               int maxRowsPerDay = RecordStore::defaultMaxRowsPerDay);
    ~RaceRecord() override;

    // The lamps' rows, one per event, with the origin it carries (LampRecorder connects the
    // controller): a start while the reds were held (LightsOut) is a "start" row with its hold.
    void recordLampEvent(const LampEvent &event);
    // The unit confirmed the action of row `sequence` (lastSequence() just after it was
    // recorded) `ms` after it: the row's gantry_ms.
    void recordGantryMs(qint64 sequence, qint64 ms);
    // The sequence number of the last row recorded; 0 before the first.
    qint64 lastSequence() const { return m_lastSequence; }
    // An operator's text, with whoever put it on the strip.
    void recordText(const QString &text, const ActionOrigin &origin);
    // For QML: `origin` an ActionOrigin::Kind, as a number.
    Q_INVOKABLE void recordText(const QString &text, int origin);
    // The feed announced a run ($B) with this name (OrbitsSource::runAnnounced).
    Q_INVOKABLE void recordRunStart(const QString &name);
    // The feed's software reset ($I, OrbitsSource::feedReset): the run is over.
    void recordFeedReset();

    // The day's rows as CSV, and written to race-record-YYYY-MM-DD.csv in `folder` (empty:
    // the data folder). An invalid day means today. Returns the file's path, empty on failure.
    Q_INVOKABLE QString dayCsv(const QDate &day = QDate());
    Q_INVOKABLE QString exportDay(const QDate &day = QDate(), const QString &folder = QString());
    // The same without waiting, for the screen: the rows are read on the record's thread and
    // written on the exporter's; exported() and exportStatus tell how it went.
    Q_INVOKABLE void saveDay(const QDate &day = QDate(), const QString &folder = QString());
    Q_INVOKABLE void acknowledgeNotices();

    int holdMs() const { return m_holdMs; }
    bool holding() const { return m_holding; }
    int holdLimitMs() const { return m_holdLimitMs; }
    void setHoldLimitMs(int ms);
    QVariantList lastStarts() const;
    QString databasePath() const { return m_store.path(); }
    QString writeError() const { return m_writeError; }
    int pendingRows() const { return m_pendingRows; }
    qint64 rowsLost() const { return m_rowsLost; }
    QStringList notices() const { return m_notices; }
    bool exporting() const { return m_exporting; }
    QString exportStatus() const { return m_exportStatus; }
    bool exportSaved() const { return m_exportSaved; }

    RecordStore &store() { return m_store; }

public slots:
    // The feed's latest run data (OrbitsSource::runDataUpdated): kept for the next rows; a
    // new flag is a row of its own.
    void setFeed(const QJsonObject &runData);
    // Whether a unit is connected now (the operator's link), for the next rows.
    void setUnitConnected(bool connected);

signals:
    void holdMsChanged();
    void holdingChanged();
    void holdLimitMsChanged();
    void lastStartsChanged();
    void writeErrorChanged();
    void pendingRowsChanged();
    void rowsLostChanged();
    void noticesChanged();
    void exportingChanged();
    // saveDay() is done: `rows` rows written to `path`; `saved` only when the file holds every
    // start the panel lists of that day.
    void exported(const QString &path, int rows, bool saved);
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
    QString exportPath(const QDate &day, const QString &folder) const;
    void notice(const QString &text);
    void setWriteError(const QString &message);
    void finishExport(const QString &path, int rows, int starts, const QString &error);

    RecordClock m_clock;
    qint64 m_lastSequence = 0;
    StartKind m_start = StartKind::None;
    bool m_holding = false;
    qint64 m_holdStartMs = 0;
    int m_holdMs = 0;
    int m_holdLimitMs = defaultHoldLimitMs;
    QTimer m_holdTimer;
    QTimer m_retentionTimer;

    // What every row carries from the moment it is written: the feed's last values and run,
    // whether a unit is connected, and which program writes it.
    RecordRow m_context;
    // When the feed's last heartbeat came, on the monotonic clock; -1: none yet.
    qint64 m_feedAtMs = -1;
    bool m_yellow = false;

    QVector<RecordRow> m_starts;
    QString m_writeError;
    int m_pendingRows = 0;
    qint64 m_rowsLost = 0;
    QStringList m_notices;
    bool m_exporting = false;
    QDate m_exportDay;
    QString m_exportStatus;
    bool m_exportSaved = false;
    RecordStore m_store;
    RecordExporter m_exporter;
};
