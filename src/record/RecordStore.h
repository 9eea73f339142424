#pragma once

#include <QDate>
#include <QMutex>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

#include "RecordRow.h"
#include "WorkerThread.h"

class QSqlQuery;

// The race record's SQLite file, written on a thread of its own so that a slow disk never
// holds up the screen. Rows queue up in memory and are committed as they come: one
// transaction for whatever has queued, usually one row. WAL with synchronous=FULL: a killed
// program loses at most what was not committed yet, and the file stays readable.
class RecordStore : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 defaultMaxBytes = 50 * 1024 * 1024;
    static constexpr int keepDays = 366;

    RecordStore(const QString &path, qint64 maxBytes);
    ~RecordStore() override;

    // Any thread. Returns the row's sequence number (1, 2, ... in this program's run); the
    // row is committed soon after, reported by committed().
    qint64 append(const RecordRow &row);

    // From another thread; wait for the worker, which first commits what is queued.
    QVector<RecordRow> rowsOfDay(const QDate &day);
    QVector<RecordRow> lastStartsOfDay(const QDate &day, int count);
    // The same without waiting, of the runs before this one: `done` runs on `context`'s
    // thread once they are read.
    void loadLastStartsOfDay(const QDate &day, int count, QObject *context,
                             std::function<void(const QVector<RecordRow> &)> done);
    // Deletes what is older than a year before `today` (the local date), then the oldest days
    // while the file is over its bound; never today. RaceRecord asks for it at start and once
    // a day, without waiting; runRetention waits for it.
    void retain(const QDate &today);
    void runRetention(const QDate &today);
    // Bytes the rows take (free pages not counted).
    qint64 usedBytes();

    QString path() const { return m_path; }

signals:
    // Every row up to this sequence number is on disk.
    void committed(qint64 sequence);
    // The file could not be opened or written; the rows are lost until it can.
    void failed(const QString &message);

private:
    struct Queued
    {
        qint64 sequence;
        RecordRow row;
    };

    void setUp();
    void tearDown();
    bool open();
    void writeQueued();
    void retention(const QDate &today);
    qint64 usedBytesNow();
    qint64 pragma(const char *name);
    QVector<RecordRow> selectLastStarts(const QDate &day, int count, qint64 maxId);
    QVector<RecordRow> select(const QString &where, const QVariantList &values);
    bool exec(const QString &sql);
    void report(const QString &message);
    template<typename Function>
    void onWorker(Function &&function);

    const QString m_path;
    const qint64 m_maxBytes;
    const QString m_connectionName;

    QMutex m_mutex;
    QVector<Queued> m_queue; // guarded by m_mutex
    qint64 m_lastSequence = 0; // guarded by m_mutex

    // Worker thread only.
    QSqlDatabase m_db;
    std::unique_ptr<QSqlQuery> m_insert;
    bool m_reported = false;
    // The last row of the runs before this one.
    qint64 m_lastIdBefore = 0;

    WorkerThread m_thread; // last: see WorkerThread
};
