#include "RecordStore.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <limits>

#include "RecordKind.h"

Q_LOGGING_CATEGORY(lcRecord, "lumetra.record", QtInfoMsg)

namespace {

constexpr const char *columns =
    "epoch_ms, utc_offset_s, source, kind, detail, hold_ms, feed_time_of_day, feed_elapsed, "
    "flag, run_name";

QString uniqueConnectionName()
{
    static std::atomic<int> next{0};
    return QStringLiteral("race-record-%1").arg(next++);
}

QVariant textOrNull(const QString &text)
{
    return text.isEmpty() ? QVariant(QVariant::String) : QVariant(text);
}

} // namespace

RecordStore::RecordStore(const QString &path, qint64 maxBytes)
    : m_path(path)
    , m_maxBytes(maxBytes)
    , m_connectionName(uniqueConnectionName())
    , m_thread(QStringLiteral("race-record"), this, &RecordStore::setUp, &RecordStore::tearDown)
{
}

RecordStore::~RecordStore() = default;

template<typename Function>
void RecordStore::onWorker(Function &&function)
{
    QMetaObject::invokeMethod(this, std::forward<Function>(function), Qt::BlockingQueuedConnection);
}

qint64 RecordStore::append(const RecordRow &row)
{
    bool wasEmpty;
    qint64 sequence;
    {
        QMutexLocker lock(&m_mutex);
        sequence = ++m_lastSequence;
        wasEmpty = m_queue.isEmpty();
        m_queue.append({sequence, row});
    }
    // One wake-up for a burst: the worker takes the whole queue at once.
    if (wasEmpty)
        QMetaObject::invokeMethod(this, &RecordStore::writeQueued, Qt::QueuedConnection);
    return sequence;
}

QVector<RecordRow> RecordStore::rowsOfDay(const QDate &day)
{
    QVector<RecordRow> rows;
    onWorker([&] {
        writeQueued();
        rows = select(QStringLiteral("day = ? ORDER BY id"), {day.toString(Qt::ISODate)});
    });
    return rows;
}

QVector<RecordRow> RecordStore::lastStartsOfDay(const QDate &day, int count)
{
    QVector<RecordRow> rows;
    onWorker([&] {
        writeQueued();
        rows = selectLastStarts(day, count, std::numeric_limits<qint64>::max());
    });
    return rows;
}

void RecordStore::loadLastStartsOfDay(const QDate &day, int count, QObject *context,
                                      std::function<void(const QVector<RecordRow> &)> done)
{
    QMetaObject::invokeMethod(
        this,
        [this, day, count, context, done = std::move(done)] {
            const QVector<RecordRow> rows = selectLastStarts(day, count, m_lastIdBefore);
            QMetaObject::invokeMethod(context, [done, rows] { done(rows); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

QVector<RecordRow> RecordStore::selectLastStarts(const QDate &day, int count, qint64 maxId)
{
    QVector<RecordRow> rows =
        select(QStringLiteral("day = ? AND kind = ? AND id <= ? ORDER BY id DESC LIMIT ?"),
               {day.toString(Qt::ISODate), RecordKind::text(RecordKind::Start), maxId, count});
    std::reverse(rows.begin(), rows.end());
    return rows;
}

void RecordStore::retain(const QDate &today)
{
    QMetaObject::invokeMethod(this, [this, today] { retention(today); }, Qt::QueuedConnection);
}

void RecordStore::runRetention(const QDate &today)
{
    onWorker([this, today] { retention(today); });
}

qint64 RecordStore::usedBytes()
{
    qint64 bytes = 0;
    onWorker([&] { bytes = usedBytesNow(); });
    return bytes;
}

void RecordStore::setUp()
{
    open();
    writeQueued();
}

void RecordStore::tearDown()
{
    // What the screen recorded last is still written before the thread ends.
    writeQueued();
    m_insert.reset();
    if (m_db.isValid())
        m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

bool RecordStore::open()
{
    const QFileInfo file(m_path);
    QDir().mkpath(file.absolutePath());
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    if (!m_db.isValid()) {
        report(QStringLiteral("no SQLite driver for Qt (package libqt5sql5-sqlite)"));
        return false;
    }
    m_db.setDatabaseName(m_path);
    if (!m_db.open()) {
        report(m_db.lastError().text());
        return false;
    }
    // auto_vacuum only takes effect before the first table: a new file shrinks when retention
    // deletes, an old one reuses its free pages.
    const bool ready = exec(QStringLiteral("PRAGMA auto_vacuum = INCREMENTAL"))
                       && exec(QStringLiteral("PRAGMA journal_mode = WAL"))
                       && exec(QStringLiteral("PRAGMA synchronous = FULL"))
                       && exec(QStringLiteral("PRAGMA journal_size_limit = 1048576"))
                       && exec(QStringLiteral(
                           "CREATE TABLE IF NOT EXISTS actions ("
                           " id INTEGER PRIMARY KEY,"
                           " day TEXT NOT NULL,"
                           " epoch_ms INTEGER NOT NULL,"
                           " utc_offset_s INTEGER NOT NULL,"
                           " source TEXT NOT NULL,"
                           " kind TEXT NOT NULL,"
                           " detail TEXT,"
                           " hold_ms INTEGER,"
                           " feed_time_of_day TEXT,"
                           " feed_elapsed TEXT,"
                           " flag TEXT,"
                           " run_name TEXT)"))
                       && exec(QStringLiteral("CREATE INDEX IF NOT EXISTS actions_day ON actions (day)"));
    if (!ready)
        return false;
    QSqlQuery last(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM actions"), m_db);
    m_lastIdBefore = last.next() ? last.value(0).toLongLong() : 0;
    m_insert = std::make_unique<QSqlQuery>(m_db);
    m_insert->prepare(QStringLiteral("INSERT INTO actions (day, %1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                          .arg(QLatin1String(columns)));
    qCInfo(lcRecord).noquote() << "race record in" << m_path;
    return true;
}

void RecordStore::writeQueued()
{
    QVector<Queued> queued;
    {
        QMutexLocker lock(&m_mutex);
        queued.swap(m_queue);
    }
    if (queued.isEmpty() || !m_insert)
        return;
    if (!m_db.transaction()) {
        report(m_db.lastError().text());
        return;
    }
    for (const Queued &item : queued) {
        const RecordRow &row = item.row;
        m_insert->addBindValue(row.day().toString(Qt::ISODate));
        m_insert->addBindValue(row.epochMs);
        m_insert->addBindValue(row.utcOffsetSeconds);
        m_insert->addBindValue(row.source);
        m_insert->addBindValue(row.kind);
        m_insert->addBindValue(textOrNull(row.detail));
        m_insert->addBindValue(row.holdMs >= 0 ? QVariant(row.holdMs) : QVariant(QVariant::LongLong));
        m_insert->addBindValue(textOrNull(row.feedTimeOfDay));
        m_insert->addBindValue(textOrNull(row.feedElapsed));
        m_insert->addBindValue(textOrNull(row.flag));
        m_insert->addBindValue(textOrNull(row.runName));
        if (!m_insert->exec()) {
            report(m_insert->lastError().text());
            m_db.rollback();
            return;
        }
    }
    if (!m_db.commit()) {
        report(m_db.lastError().text());
        m_db.rollback();
        return;
    }
    m_reported = false;
    emit committed(queued.last().sequence);
}

void RecordStore::retention(const QDate &today)
{
    if (!m_insert)
        return;
    const QString todayText = today.toString(Qt::ISODate);
    m_db.transaction();
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("DELETE FROM actions WHERE day < ?"));
    query.addBindValue(today.addDays(-keepDays + 1).toString(Qt::ISODate));
    query.exec();
    int daysDropped = 0;
    while (usedBytesNow() > m_maxBytes) {
        QSqlQuery oldest(QStringLiteral("SELECT MIN(day) FROM actions"), m_db);
        if (!oldest.next() || oldest.value(0).isNull() || oldest.value(0).toString() >= todayText)
            break;
        QSqlQuery drop(m_db);
        drop.prepare(QStringLiteral("DELETE FROM actions WHERE day = ?"));
        drop.addBindValue(oldest.value(0));
        if (!drop.exec())
            break;
        ++daysDropped;
    }
    if (!m_db.commit()) {
        report(m_db.lastError().text());
        m_db.rollback();
        return;
    }
    if (daysDropped > 0)
        qCInfo(lcRecord) << "race record over its bound: the oldest" << daysDropped << "days deleted";
    // Gives the freed pages back to the disk, and the write-ahead log with them.
    // Gives the freed pages back to the disk, and the write-ahead log with them. The pragma
    // frees one page each time it is stepped, and Qt steps a statement without result columns
    // once: it runs once a page, all in one transaction.
    qint64 freePages = pragma("freelist_count");
    if (freePages > 0 && m_db.transaction()) {
        QSqlQuery vacuum(m_db);
        vacuum.prepare(QStringLiteral("PRAGMA incremental_vacuum"));
        while (freePages-- > 0 && vacuum.exec())
            vacuum.finish();
        vacuum.finish();
        m_db.commit();
    }
    exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

qint64 RecordStore::usedBytesNow()
{
    return (pragma("page_count") - pragma("freelist_count")) * pragma("page_size");
}

qint64 RecordStore::pragma(const char *name)
{
    QSqlQuery query(QStringLiteral("PRAGMA %1").arg(QLatin1String(name)), m_db);
    return query.next() ? query.value(0).toLongLong() : 0;
}

QVector<RecordRow> RecordStore::select(const QString &where, const QVariantList &values)
{
    QVector<RecordRow> rows;
    if (!m_insert)
        return rows;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1 FROM actions WHERE %2").arg(QLatin1String(columns), where));
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        report(query.lastError().text());
        return rows;
    }
    while (query.next()) {
        RecordRow row;
        row.epochMs = query.value(0).toLongLong();
        row.utcOffsetSeconds = query.value(1).toInt();
        row.source = query.value(2).toString();
        row.kind = query.value(3).toString();
        row.detail = query.value(4).toString();
        row.holdMs = query.value(5).isNull() ? -1 : query.value(5).toLongLong();
        row.feedTimeOfDay = query.value(6).toString();
        row.feedElapsed = query.value(7).toString();
        row.flag = query.value(8).toString();
        row.runName = query.value(9).toString();
        rows.append(row);
    }
    return rows;
}

bool RecordStore::exec(const QString &sql)
{
    QSqlQuery query(m_db);
    if (query.exec(sql))
        return true;
    report(sql + QStringLiteral(": ") + query.lastError().text());
    return false;
}

void RecordStore::report(const QString &message)
{
    // Once until the next success: a full disk must not flood the journal.
    if (m_reported)
        return;
    m_reported = true;
    qCWarning(lcRecord).noquote() << "race record" << m_path << message;
    emit failed(message);
}
