#pragma once

#include <QDate>
#include <QMutex>
#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

#include "RecordRow.h"
#include "WorkerThread.h"

class QLockFile;
class QSqlError;
class QSqlQuery;
class QTimer;

// The race record's SQLite file, written on a thread of its own so that a slow disk never
// holds up the screen. Rows queue up in memory and are committed as they come: one
// transaction for whatever has queued, usually one row. WAL with synchronous=FULL: a killed
// program loses at most what was not committed yet, and the file stays readable.
//
// Nothing is lost without a mark. Rows that cannot be written (disk full, read-only, the file
// held by another program) wait in memory, up to a bound, and are written as soon as the disk
// takes them: the store tries again with every new row and every few seconds. Rows beyond the
// bound are lost for good and leave a "rows_lost" row where they were; rows of a day beyond its
// bound leave one "day_full" row. A file that is not a usable record (not SQLite, damaged, of a
// newer program, other columns) is renamed aside with the time and a new one started. A file
// deleted under the program (its folder removed) is copied back from the open connection.
class RecordStore : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 defaultMaxBytes = 50 * 1024 * 1024;
    static constexpr int keepDays = 366;
    // About 8 MB of rows waiting in memory: an hour of a busy track.
    static constexpr int defaultMaxPendingRows = 20000;
    // About 9 MB on disk; a racing day has a few thousand.
    static constexpr int defaultMaxRowsPerDay = 100000;
    static constexpr int checkIntervalMs = 2000;
    // The schema this program writes (PRAGMA user_version); files of older versions are
    // migrated, files of newer ones set aside. 1: the first columns (files from before the
    // version are 1); 2 added gantry_ms; 3 added feed_age_ms, unit_connected, yellow, host and
    // program.
    static constexpr int schemaVersion = 3;

    // The columns of the table "actions", in their order in the file.
    enum class Column {
        Id,
        Day,
        EpochMs,
        UtcOffsetS,
        Source,
        Kind,
        Detail,
        HoldMs,
        FeedTimeOfDay,
        FeedElapsed,
        Flag,
        RunName,
        GantryMs,
        FeedAgeMs,
        UnitConnected,
        Yellow,
        Host,
        Program,
    };

    RecordStore(const QString &path, qint64 maxBytes, int maxPendingRows = defaultMaxPendingRows,
                int maxRowsPerDay = defaultMaxRowsPerDay);
    ~RecordStore() override;

    // Any thread. Returns the row's sequence number (1, 2, ... in this program's run); the
    // row is committed soon after, reported by committed().
    qint64 append(const RecordRow &row);
    // Any thread: the unit confirmed the action of row `sequence` this long after it (its
    // gantry_ms). Rows written long ago are not looked for.
    void setGantryMs(qint64 sequence, qint64 ms);

    // From another thread; wait for the worker, which first writes what is queued. The rows
    // of the day in the file, then those still waiting in memory.
    QVector<RecordRow> rowsOfDay(const QDate &day);
    QVector<RecordRow> lastStartsOfDay(const QDate &day, int count);
    // The same without waiting: `done` runs on `context`'s thread once they are read.
    void loadRowsOfDay(const QDate &day, QObject *context, std::function<void(const QVector<RecordRow> &)> done);
    // Of the runs before this one.
    void loadLastStartsOfDay(const QDate &day, int count, QObject *context,
                             std::function<void(const QVector<RecordRow> &)> done);
    // Deletes what is older than a year before `today` (the local date), then the oldest days
    // while the file is over its bound; never today. RaceRecord asks for it at start and once
    // a day, without waiting; runRetention waits for it.
    void retain(const QDate &today);
    void runRetention(const QDate &today);
    // Bytes the rows take (free pages not counted).
    qint64 usedBytes();
    // Waits while the worker does what its timer does every few seconds: notices a file that
    // is gone, opens a file that could not be opened, writes the rows that wait.
    void check();
    // Rows waiting in memory (waits for the worker).
    int pendingRows();

    QString path() const { return m_path; }
    static QString columnName(Column column);
    static QStringList columnNames(int version);

signals:
    // Every row up to this sequence number is on disk (or, beyond the bound, marked lost).
    void committed(qint64 sequence);
    // The file could not be opened or written; the rows wait in memory.
    void failed(const QString &message);
    // Writing works again: `rows` rows that waited are on disk.
    void resumed(int rows);
    // How many rows wait in memory, when it changes from none or to none.
    void pendingRowsChanged(int rows);
    // Rows are lost for good: `count` now, `total` in the record so far (it lasts).
    void rowsLost(qint64 count, qint64 total);
    // The file was not a usable record: it is now `asidePath`, and a new one is started.
    void setAside(const QString &asidePath, const QString &why);
    // The file disappeared while open (its folder deleted); `copied`: it was written anew
    // from the open connection, nothing lost.
    void fileGone(bool copied);
    // The day has reached its bound: its further rows are counted in a "day_full" row.
    void dayFull(const QDate &day);

private:
    struct Queued
    {
        qint64 sequence;
        RecordRow row;
    };
    // The rows of the day written last, and the day's "day_full" mark.
    struct DayCount
    {
        QDate day;
        qint64 rows = 0;
        qint64 markId = 0;
        qint64 dropped = 0;
    };
    enum class Opened { Yes, No, Unusable };

    void setUp();
    void tearDown();
    void applyGantryMs(qint64 sequence, qint64 ms);
    bool ensureOpen();
    Opened open(QString &why);
    void close();
    void setFileAside(const QString &why);
    bool fileIsStillThere() const;
    void copyGoneFile();
    void writeQueued();
    bool write(bool hadPending);
    void dropBeyondBound();
    bool insert(const RecordRow &row);
    bool countDay(const QDate &day);
    void retention(const QDate &today);
    qint64 usedBytesNow();
    qint64 pragma(const char *name);
    QVector<RecordRow> selectLastStarts(const QDate &day, int count, qint64 maxId);
    QVector<RecordRow> selectRowsOfDay(const QDate &day);
    QVector<RecordRow> select(const QString &where, const QVariantList &values);
    bool exec(const QString &sql);
    void report(const QString &message);
    void report(const QSqlError &error);
    void succeeded(int written);
    template<typename Function>
    void onWorker(Function &&function);

    const QString m_path;
    const qint64 m_maxBytes;
    const int m_maxPendingRows;
    const int m_maxRowsPerDay;
    const QString m_connectionName;

    QMutex m_mutex;
    QVector<Queued> m_queue; // guarded by m_mutex
    qint64 m_lastSequence = 0; // guarded by m_mutex

    // Worker thread only.
    QSqlDatabase m_db;
    std::unique_ptr<QSqlQuery> m_insert;
    std::unique_ptr<QLockFile> m_lock;
    QTimer *m_checkTimer = nullptr;
    bool m_reported = false;
    bool m_failing = false;
    bool m_readOnly = false;
    // The file's identity when opened: a file deleted or replaced under us is noticed.
    quint64 m_device = 0;
    quint64 m_inode = 0;
    // The last row of the runs before this one.
    qint64 m_lastIdBefore = 0;
    // Rows taken from the queue that are not on disk yet, oldest first.
    QVector<Queued> m_pending;
    // The file's ids of the rows written last, by sequence, for their gantry_ms; the worker's.
    QHash<qint64, qint64> m_writtenIds;
    QVector<qint64> m_writtenOrder;
    bool m_rowInserted = false;
    // Rows dropped from m_pending beyond its bound, not yet marked in the file.
    qint64 m_unmarkedLost = 0;
    RecordRow m_firstUnmarkedLost;
    qint64 m_lostTotal = 0;
    DayCount m_dayCount;
    // Of the transaction under way: rows dropped beyond the day's bound, days that filled.
    qint64 m_droppedNow = 0;
    QVector<QDate> m_fullNow;

    WorkerThread m_thread; // last: see WorkerThread
};
