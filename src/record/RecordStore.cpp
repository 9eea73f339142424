/*
 * Keeps the race record in an SQLite file that is written on the store's own thread. Any thread
 * may call append(), which puts the row in a mutex-guarded queue and wakes the worker;
 * writeQueued() moves the queue into m_pending, and write() stores everything pending in one
 * transaction, so rows wait in memory, up to m_maxPendingRows, while the disk fails. ensureOpen()
 * opens the file on first use and again after a failure: open() takes a lock, checks the file and
 * its schema, brings an older schema up to date and sets an unusable file aside. Reads flush the
 * queue first, and retention() deletes old days and shrinks the file.
 */
#include "RecordStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QVariant>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <limits>

#include "RecordKind.h"

Q_LOGGING_CATEGORY(lcRecord, "lumetra.record", QtInfoMsg)

namespace {

// The source of the mark rows that the store writes itself (rows_lost, day_full).
const QString recordSource = QStringLiteral("record");

// SQLite's result codes that say the file is not a database, or a damaged one.
const QString sqliteCorrupt = QStringLiteral("11");
const QString sqliteNotADatabase = QStringLiteral("26");
// SQLite's read-only result code. exec() and report() set m_readOnly on it, and write() then
// reopens the connection.
const QString sqliteReadOnly = QStringLiteral("8");

// Indexed by Column, so the order must match the enum's: columnName() reads
// columnTexts[int(column)], and the schema checks compare these names in order.
const char *const columnTexts[] = {
    "id", "day", "epoch_ms", "utc_offset_s", "source", "kind", "detail", "hold_ms",
    "feed_time_of_day", "feed_elapsed", "flag", "run_name", "gantry_ms", "feed_age_ms", "unit_connected",
    "yellow", "host", "program",
};

// The columns a row is written with and read from: all but the id.
constexpr RecordStore::Column firstRowColumn = RecordStore::Column::Day;
// Day through Program run without a gap, so a Column minus firstRowColumn is its index in the
// SELECT and INSERT lists that rowColumns() builds.
constexpr RecordStore::Column lastColumn = RecordStore::Column::Program;
// How many written rows can still get their gantry_ms: far more than a few seconds' lamp events.
constexpr int gantryRowsKept = 256;

// Each store gets its own Qt connection name (race-record-0, race-record-1, and so on), since Qt
// keeps one connection per name. The atomic keeps the numbers distinct across threads.
QString uniqueConnectionName()
{
    static std::atomic<int> next{0};
    return QStringLiteral("race-record-%1").arg(next++);
}

// An empty text is stored as a typed NULL. select() reads a NULL back as an empty string, so the
// row comes back as it went in.
QVariant textOrNull(const QString &text)
{
    return text.isEmpty() ? QVariant(QVariant::String) : QVariant(text);
}

QString rowColumns()
{
    QStringList names;
    for (int c = int(firstRowColumn); c <= int(lastColumn); ++c)
        names << RecordStore::columnName(RecordStore::Column(c));
    return names.join(QStringLiteral(", "));
}

// Only these two codes make open() set the file aside. Any other failure, such as a busy or
// unreadable file, is reported, and the same file is tried again later.
bool unusable(const QSqlError &error)
{
    return error.nativeErrorCode() == sqliteCorrupt || error.nativeErrorCode() == sqliteNotADatabase;
}

// Column `column` of every row `sql` gives, run on `query`; false, with the error in `query`,
// when it fails.
bool readColumn(QSqlQuery &query, const QString &sql, int column, QStringList &values)
{
    if (!query.exec(sql))
        return false;
    while (query.next())
        values << query.value(column).toString();
    // Releases the statement so that `query` can run the next one.
    query.finish();
    return true;
}

// A mark takes the time and offset of `at`, so it lands on that row's day and in time order with
// it; its detail carries the count.
RecordRow markRow(RecordKind::Kind kind, const RecordRow &at, qint64 count)
{
    RecordRow mark;
    mark.epochMs = at.epochMs;
    mark.utcOffsetSeconds = at.utcOffsetSeconds;
    mark.source = recordSource;
    mark.kind = RecordKind::text(kind);
    mark.detail = QString::number(count);
    return mark;
}

} // namespace

RecordStore::RecordStore(const QString &path, qint64 maxBytes, int maxPendingRows, int maxRowsPerDay)
    : m_path(path)
    , m_maxBytes(maxBytes)
    , m_maxPendingRows(maxPendingRows)
    , m_maxRowsPerDay(maxRowsPerDay)
    , m_connectionName(uniqueConnectionName())
    , m_thread(QStringLiteral("race-record"), this, &RecordStore::setUp, &RecordStore::tearDown)
{
}

RecordStore::~RecordStore() = default;

QString RecordStore::columnName(Column column)
{
    return QString::fromLatin1(columnTexts[int(column)]);
}

// Version 1 ends at run_name, version 2 at gantry_ms and version 3 at program, each list starting
// at id. Version 0 gives an empty list, and a version above schemaVersion is clamped to it.
// lastOfVersion needs one entry for every version up to schemaVersion.
QStringList RecordStore::columnNames(int version)
{
    // Each version's columns; a file of an older version is brought up to this one's.
    static const Column lastOfVersion[] = {Column::RunName, Column::GantryMs, Column::Program};
    QStringList names;
    if (version >= 1) {
        for (int c = int(Column::Id); c <= int(lastOfVersion[std::min(version, schemaVersion) - 1]); ++c)
            names << columnName(Column(c));
    }
    return names;
}

template<typename Function>
void RecordStore::onWorker(Function &&function)
{
    // The caller waits until the worker has run `function`. Calling this on the worker's own
    // thread would deadlock, as Qt's blocking queued calls do.
    QMetaObject::invokeMethod(this, std::forward<Function>(function), Qt::BlockingQueuedConnection);
}

// Sequences start at 1 and grow by one for each row. The caller keeps the returned one to hand to
// setGantryMs() later.
qint64 RecordStore::append(const RecordRow &row)
{
    bool wasEmpty;
    qint64 sequence;
    {
        QMutexLocker lock(&m_mutex);
        sequence = ++m_lastSequence;
        // Only the first row into an empty queue posts writeQueued(): three appends in a burst
        // post one call, which takes all three rows.
        wasEmpty = m_queue.isEmpty();
        m_queue.append({sequence, row});
    }
    // One wake-up for a burst: the worker takes the whole queue at once.
    if (wasEmpty)
        QMetaObject::invokeMethod(this, &RecordStore::writeQueued, Qt::QueuedConnection);
    return sequence;
}

// A row still in the queue gets its value there, under the same mutex that writeQueued() takes.
// Otherwise the worker looks for the row in m_pending, and then among the rows already written.
void RecordStore::setGantryMs(qint64 sequence, qint64 ms)
{
    {
        QMutexLocker lock(&m_mutex);
        for (Queued &queued : m_queue) {
            if (queued.sequence == sequence) {
                queued.row.gantryMs = ms;
                return;
            }
        }
    }
    QMetaObject::invokeMethod(this, [this, sequence, ms] { applyGantryMs(sequence, ms); }, Qt::QueuedConnection);
}

void RecordStore::applyGantryMs(qint64 sequence, qint64 ms)
{
    for (Queued &pending : m_pending) {
        if (pending.sequence == sequence) {
            pending.row.gantryMs = ms;
            return;
        }
    }
    // m_writtenIds keeps only the last gantryRowsKept written rows and is cleared on close. An
    // older row, or one written before a reopen, therefore keeps its gantry_ms NULL.
    const auto id = m_writtenIds.constFind(sequence);
    if (id == m_writtenIds.constEnd() || !m_insert)
        return;
    QSqlQuery update(m_db);
    update.prepare(QStringLiteral("UPDATE actions SET gantry_ms = ? WHERE id = ?"));
    update.addBindValue(ms);
    update.addBindValue(*id);
    if (!update.exec())
        qCWarning(lcRecord).noquote() << "race record" << m_path << ": gantry_ms not written:" << update.lastError().text();
}

// Blocks the caller. The queue is written first, so rows appended just before are in the result,
// either from the file or from m_pending.
QVector<RecordRow> RecordStore::rowsOfDay(const QDate &day)
{
    QVector<RecordRow> rows;
    onWorker([&] {
        writeQueued();
        rows = selectRowsOfDay(day);
    });
    return rows;
}

// Gives the same result as rowsOfDay() without blocking: the query runs on the worker, and `done`
// is called on the thread of `context`.
void RecordStore::loadRowsOfDay(const QDate &day, QObject *context,
                                std::function<void(const QVector<RecordRow> &)> done)
{
    QMetaObject::invokeMethod(
        this,
        [this, day, context, done = std::move(done)] {
            writeQueued();
            const QVector<RecordRow> rows = selectRowsOfDay(day);
            QMetaObject::invokeMethod(context, [done, rows] { done(rows); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

// Rows in the file come in id order, which is the order they were written. Rows still waiting for
// the disk follow them, so a day's list is whole even while the file fails.
QVector<RecordRow> RecordStore::selectRowsOfDay(const QDate &day)
{
    QVector<RecordRow> rows = select(QStringLiteral("day = ? ORDER BY id"), {day.toString(Qt::ISODate)});
    for (const Queued &item : qAsConst(m_pending)) {
        if (item.row.day() == day)
            rows.append(item.row);
    }
    return rows;
}

QVector<RecordRow> RecordStore::lastStartsOfDay(const QDate &day, int count)
{
    QVector<RecordRow> rows;
    onWorker([&] {
        writeQueued();
        // No id bound, so every start of the day in the file counts.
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
            // Bounded by m_lastIdBefore, the highest id when the file was last opened. Only starts
            // already in the file at that point are returned, none that this run wrote, and the
            // queue is not written first.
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
    // The newest `count` starts come newest first, and reversing them puts them oldest first: ids
    // 4, 9, 15 and 20 with count 3 give 20, 15, 9, returned as 9, 15, 20.
    std::reverse(rows.begin(), rows.end());
    return rows;
}

// Posts the retention and returns at once; runRetention() waits for it instead.
void RecordStore::retain(const QDate &today)
{
    QMetaObject::invokeMethod(this, [this, today] { retention(today); }, Qt::QueuedConnection);
}

void RecordStore::runRetention(const QDate &today)
{
    onWorker([this, today] { retention(today); });
}

// Gives 0 when the file cannot be opened.
qint64 RecordStore::usedBytes()
{
    qint64 bytes = 0;
    onWorker([&] { bytes = ensureOpen() ? usedBytesNow() : 0; });
    return bytes;
}

void RecordStore::check()
{
    onWorker([this] { writeQueued(); });
}

int RecordStore::pendingRows()
{
    int rows = 0;
    onWorker([&] { rows = m_pending.size(); });
    return rows;
}

// The timer calls writeQueued() every checkIntervalMs, even with an empty queue. A failing store
// tries again, and an unopened file gets opened, since write() opens it when nothing is pending.
void RecordStore::setUp()
{
    m_checkTimer = new QTimer(this);
    m_checkTimer->setInterval(checkIntervalMs);
    connect(m_checkTimer, &QTimer::timeout, this, &RecordStore::writeQueued);
    m_checkTimer->start();
    // The file is opened by the first thing asked of the store, once its signals are connected.
}

void RecordStore::tearDown()
{
    // What the screen recorded last is still written before the thread ends.
    writeQueued();
    // Rows still pending, or dropped without a mark, are counted here, as they end with the
    // program.
    if (!m_pending.isEmpty() || m_unmarkedLost > 0) {
        qCWarning(lcRecord).noquote() << "race record" << m_path << ":" << m_pending.size() + m_unmarkedLost
                                      << "rows could not be written before the program ended";
    }
    close();
    m_lock.reset();
    // The handle is dropped before removeDatabase(), which Qt wants called with no QSqlDatabase
    // left using the connection.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
    delete m_checkTimer;
    m_checkTimer = nullptr;
}

// m_insert is set only while the file is open. A file deleted or replaced under the open
// connection is copied back and reopened. An unusable file is set aside and a fresh one is opened
// once; a second unusable result is reported.
bool RecordStore::ensureOpen()
{
    if (m_insert) {
        if (fileIsStillThere())
            return true;
        copyGoneFile();
    }
    QString why;
    Opened opened = open(why);
    if (opened == Opened::Unusable) {
        setFileAside(why);
        opened = open(why);
    }
    if (opened == Opened::Yes)
        return true;
    if (opened == Opened::Unusable)
        report(why);
    close();
    return false;
}

RecordStore::Opened RecordStore::open(QString &why)
{
    const QFileInfo file(m_path);
    if (!QDir().mkpath(file.absolutePath())) {
        report(QStringLiteral("cannot make the folder %1").arg(file.absolutePath()));
        return Opened::No;
    }
    // One program a record: two writing one file would interleave their rows unnoticed.
    if (!m_lock) {
        m_lock = std::make_unique<QLockFile>(m_path + QStringLiteral(".lock"));
        m_lock->setStaleLockTime(0);
    }
    // tryLock(0) does not wait. Once held, the lock is kept across reopens and is not taken again.
    if (!m_lock->isLocked() && !m_lock->tryLock(0)) {
        qint64 pid = 0;
        QString host;
        QString program;
        // Names the holder when the lock file can be read; otherwise gives the path.
        if (m_lock->error() == QLockFile::LockFailedError && m_lock->getLockInfo(&pid, &host, &program)) {
            report(QStringLiteral("in use by %1 (process %2 on %3)").arg(program).arg(pid).arg(host));
        } else {
            report(QStringLiteral("cannot lock %1.lock").arg(m_path));
        }
        return Opened::No;
    }

    // The connection is added once per store and reused by every reopen.
    if (!m_db.isValid())
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    if (!m_db.isValid()) {
        report(QStringLiteral("no SQLite driver for Qt (package libqt5sql5-sqlite)"));
        return Opened::No;
    }
    // SQLite makes its log and shared-memory files with the database's permissions: made
    // while the file was read-only, they would keep every later connection read-only.
    if (QFileInfo(m_path).isWritable()) {
        for (const QString &companion : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
            const QFileInfo file(m_path + companion);
            if (file.exists() && !file.isWritable())
                QFile::setPermissions(file.filePath(), QFileInfo(m_path).permissions());
        }
    }
    m_db.setDatabaseName(m_path);
    if (!m_db.open()) {
        report(m_db.lastError());
        return Opened::No;
    }

    // What the file holds, before anything is written to it. A query that fails says that the
    // file is no database, or that it cannot be read now.
    QSqlQuery query(m_db);
    // A corrupt or not-a-database error makes the file Unusable. Any other failure is reported and
    // returns No, so a file that is only busy or unreadable for now is left in place.
    const auto failed = [&] {
        if (unusable(query.lastError())) {
            why = query.lastError().text();
            return Opened::Unusable;
        }
        report(query.lastError().text());
        return Opened::No;
    };
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        return failed();
    const int version = query.value(0).toInt();
    query.finish();
    // quick_check(1) gives "ok" or the first problem it finds.
    if (!query.exec(QStringLiteral("PRAGMA quick_check(1)")) || !query.next())
        return failed();
    if (query.value(0).toString() != QLatin1String("ok")) {
        why = QStringLiteral("damaged: %1").arg(query.value(0).toString());
        return Opened::Unusable;
    }
    query.finish();
    // A newer schema is set aside rather than written with columns this program does not know.
    if (version > schemaVersion) {
        why = QStringLiteral("written by a newer program (schema %1, this program's %2)").arg(version).arg(schemaVersion);
        return Opened::Unusable;
    }
    QStringList tables;
    if (!readColumn(query, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"), 0,
                    tables)) {
        report(query.lastError().text());
        return Opened::No;
    }
    // A file from before the schema had a version is version 1.
    const int fileVersion = tables.isEmpty() ? 0 : std::max(version, 1);
    // A file with tables but no actions table is another program's database.
    if (!tables.isEmpty()) {
        if (!tables.contains(QStringLiteral("actions"))) {
            why = QStringLiteral("not a race record (tables %1)").arg(tables.join(QStringLiteral(", ")));
            return Opened::Unusable;
        }
        // table_info's second column is the name.
        QStringList columns;
        if (!readColumn(query, QStringLiteral("PRAGMA table_info(actions)"), 1, columns)) {
            report(query.lastError().text());
            return Opened::No;
        }
        // Names are compared in order: a version-2 file must hold exactly id through gantry_ms.
        if (columns != columnNames(fileVersion)) {
            why = QStringLiteral("other columns than schema %1: %2").arg(fileVersion).arg(columns.join(QStringLiteral(", ")));
            return Opened::Unusable;
        }
    }

    // auto_vacuum only takes effect before the first table: a new file shrinks when retention
    // deletes, an old one reuses its free pages.
    bool ready = (fileVersion > 0 || exec(QStringLiteral("PRAGMA auto_vacuum = INCREMENTAL")))
                 && exec(QStringLiteral("PRAGMA journal_mode = WAL"))
                 && exec(QStringLiteral("PRAGMA synchronous = FULL"))
                 && exec(QStringLiteral("PRAGMA journal_size_limit = 1048576"));
    if (!ready)
        return Opened::No;
    if (fileVersion < schemaVersion) {
        if (!m_db.transaction()) {
            report(m_db.lastError());
            return Opened::No;
        }
        if (fileVersion == 0) {
            ready = exec(QStringLiteral("CREATE TABLE actions ("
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
                                        " run_name TEXT)"));
        }
        // Each step from the version before: an old file is brought up the same way.
        if (fileVersion < 2)
            ready = ready && exec(QStringLiteral("ALTER TABLE actions ADD COLUMN gantry_ms INTEGER"));
        if (fileVersion < 3) {
            ready = ready && exec(QStringLiteral("ALTER TABLE actions ADD COLUMN feed_age_ms INTEGER"))
                    && exec(QStringLiteral("ALTER TABLE actions ADD COLUMN unit_connected INTEGER"))
                    && exec(QStringLiteral("ALTER TABLE actions ADD COLUMN yellow INTEGER"))
                    && exec(QStringLiteral("ALTER TABLE actions ADD COLUMN host TEXT"))
                    && exec(QStringLiteral("ALTER TABLE actions ADD COLUMN program TEXT"));
        }
        // The day index serves the per-day queries: reads, countDay() and retention.
        ready = ready && exec(QStringLiteral("CREATE INDEX IF NOT EXISTS actions_day ON actions (day)"))
                && exec(QStringLiteral("PRAGMA user_version = %1").arg(schemaVersion));
        if (!ready || !m_db.commit()) {
            report(m_db.lastError());
            m_db.rollback();
            return Opened::No;
        }
        if (fileVersion > 0)
            qCInfo(lcRecord).noquote() << "race record" << m_path << "brought from schema" << fileVersion << "to" << schemaVersion;
    }

    QSqlQuery last(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM actions"), m_db);
    // m_lastIdBefore holds the highest id before this open, or 0 for an empty file.
    // loadLastStartsOfDay() reads no row above it.
    m_lastIdBefore = last.next() ? last.value(0).toLongLong() : 0;
    QSqlQuery lost(m_db);
    // The details of every rows_lost and day_full mark add up to the rows the file records as
    // lost.
    lost.prepare(QStringLiteral("SELECT COALESCE(SUM(CAST(detail AS INTEGER)), 0) FROM actions WHERE kind IN (?, ?)"));
    lost.addBindValue(RecordKind::text(RecordKind::RowsLost));
    lost.addBindValue(RecordKind::text(RecordKind::DayFull));
    if (lost.exec() && lost.next()) {
        // This run's losses not marked yet count on top of what the file says.
        const qint64 total = lost.value(0).toLongLong() + m_unmarkedLost;
        if (total != m_lostTotal) {
            m_lostTotal = total;
            // A first count of 0 means nothing was lost just now; only the total changed.
            emit rowsLost(0, m_lostTotal);
        }
    }
    m_insert = std::make_unique<QSqlQuery>(m_db);
    // One ? plus one ", ?" for each column after day: with 17 columns from day to program, 16
    // repeats give 17 placeholders.
    m_insert->prepare(QStringLiteral("INSERT INTO actions (%1) VALUES (?%2)")
                          .arg(rowColumns(), QStringLiteral(", ?").repeated(int(lastColumn) - int(firstRowColumn))));
    // The next insert reads the day count again from the file.
    m_dayCount = DayCount();
    struct stat info;
    // Device and inode are kept for fileIsStillThere(). If stat fails, they keep their earlier
    // values.
    if (::stat(QFile::encodeName(m_path).constData(), &info) == 0) {
        m_device = info.st_dev;
        m_inode = info.st_ino;
    }
    qCInfo(lcRecord).noquote() << "race record in" << m_path;
    return Opened::Yes;
}

void RecordStore::close()
{
    // A read-only flag belongs to the connection being closed.
    m_readOnly = false;
    // The lock stays: the file is still this program's to write when it opens again.
    m_insert.reset();
    // The next file may be another one, with other ids.
    m_writtenIds.clear();
    m_writtenOrder.clear();
    if (m_db.isValid())
        m_db.close();
}

void RecordStore::setFileAside(const QString &why)
{
    close();
    const QFileInfo file(m_path);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH-mm-ss"));
    // race.db becomes race-unusable-<stamp>.db beside it, with the stamp's time written using
    // dashes.
    const QString aside = file.dir().filePath(
        QStringLiteral("%1-unusable-%2.%3").arg(file.completeBaseName(), stamp, file.suffix()));
    // When the rename fails the file stays where it is, and the caller's second open() meets the
    // same file.
    if (!QFile::rename(m_path, aside)) {
        report(QStringLiteral("not a usable record (%1), and it cannot be renamed").arg(why));
        return;
    }
    // The -wal and -shm files go with it, so they stay beside the database they belong to.
    for (const QString &companion : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (QFile::exists(m_path + companion))
            QFile::rename(m_path + companion, aside + companion);
    }
    qCWarning(lcRecord).noquote() << "race record" << m_path << "was not a usable record (" << why << "): renamed to"
                                  << aside << ", a new one started";
    emit setAside(aside, why);
}

// True only when the path still names the same file as at open. If the file was deleted, moved
// away or replaced, the device or inode differs, or stat fails.
bool RecordStore::fileIsStillThere() const
{
    struct stat info;
    return ::stat(QFile::encodeName(m_path).constData(), &info) == 0 && quint64(info.st_dev) == m_device
           && quint64(info.st_ino) == m_inode;
}

void RecordStore::copyGoneFile()
{
    // The open connection still reads the deleted file: it is written back where it was.
    bool copied = false;
    // The copy is made only when nothing is at the path now; a file put there by someone else is
    // left alone and opened next. VACUUM INTO writes the whole open database to the given path.
    if (!QFileInfo::exists(m_path) && QDir().mkpath(QFileInfo(m_path).absolutePath())) {
        QSqlQuery vacuum(m_db);
        vacuum.prepare(QStringLiteral("VACUUM INTO ?"));
        vacuum.addBindValue(m_path);
        copied = vacuum.exec();
        if (!copied)
            qCWarning(lcRecord).noquote() << "race record" << m_path << "could not be copied back:" << vacuum.lastError().text();
    }
    qCWarning(lcRecord).noquote() << "race record" << m_path << "disappeared while open;"
                                  << (copied ? "written anew from the open file" : "a new one started");
    close();
    // The lock went with the folder: take it anew. Qt warns when the file it unlocks is gone.
    if (QDir().mkpath(QFileInfo(m_path).absolutePath()) && !QFileInfo::exists(m_path + QStringLiteral(".lock")))
        QFile(m_path + QStringLiteral(".lock")).open(QIODevice::WriteOnly);
    // Destroying the lock unlocks it, which removes the placeholder just made. open() then takes a
    // new lock.
    m_lock.reset();
    emit fileGone(copied);
}

void RecordStore::writeQueued()
{
    QVector<Queued> queued;
    {
        QMutexLocker lock(&m_mutex);
        // Swapping holds the mutex only for the swap. The new rows join m_pending after those
        // already waiting, in sequence order.
        queued.swap(m_queue);
    }
    // hadPending means rows waited from an earlier failed round, so pendingRowsChanged(0) is owed
    // once they are written.
    const bool hadPending = !m_pending.isEmpty();
    m_pending += queued;
    if (!write(hadPending))
        dropBeyondBound();
}

// Keeps at most m_maxPendingRows: with a bound of 1000 and 1003 rows waiting, the 3 oldest go. The
// first lost row is remembered only at the start of a loss, so the later rows_lost mark carries
// its time. pendingRowsChanged() is emitted on every failed round.
void RecordStore::dropBeyondBound()
{
    if (m_pending.size() > m_maxPendingRows) {
        // The oldest go: the newest are the ones a steward asks about next.
        const int drop = m_pending.size() - m_maxPendingRows;
        if (m_unmarkedLost == 0)
            m_firstUnmarkedLost = m_pending.first().row;
        m_unmarkedLost += drop;
        m_lostTotal += drop;
        m_pending.remove(0, drop);
        qCWarning(lcRecord).noquote() << "race record" << m_path << ":" << drop
                                      << "rows lost, more than" << m_maxPendingRows << "waited for the disk";
        emit rowsLost(drop, m_lostTotal);
    }
    emit pendingRowsChanged(m_pending.size());
}

bool RecordStore::write(bool hadPending)
{
    // With nothing to write, the file is only opened if it is closed, so a store that failed to
    // open resumes once it opens.
    if (m_pending.isEmpty() && m_unmarkedLost == 0) {
        if (!m_insert && ensureOpen())
            succeeded(0);
        return true;
    }
    if (!ensureOpen())
        return false;
    // Inserts in a transaction that is rolled back still moved the day count, so it is put back
    // from this copy.
    const DayCount dayCount = m_dayCount;
    // These collect the effects of this transaction, which are signalled only after it commits.
    m_droppedNow = 0;
    m_fullNow.clear();
    bool written = m_db.transaction();
    // The rows_lost mark goes first, at the time of the first lost row, then every pending row in
    // order.
    if (written && m_unmarkedLost > 0)
        written = insert(markRow(RecordKind::RowsLost, m_firstUnmarkedLost, m_unmarkedLost));
    QVector<QPair<qint64, qint64>> ids;
    for (int i = 0; written && i < m_pending.size(); ++i) {
        // m_rowInserted tells a stored row from one that was counted against the day's bound and
        // not stored. Only stored rows have their id kept for setGantryMs().
        m_rowInserted = false;
        written = insert(m_pending.at(i).row);
        if (written && m_rowInserted)
            ids.append({m_pending.at(i).sequence, m_insert->lastInsertId().toLongLong()});
    }
    if (written && !m_db.commit()) {
        report(m_db.lastError());
        written = false;
    }
    if (!written) {
        m_db.rollback();
        m_dayCount = dayCount;
        // A connection that SQLite opened read-only stays so: the next attempt opens it anew.
        // Any other stays open, so that the rows on disk can still be read.
        if (m_readOnly) {
            close();
            ensureOpen();
        }
        return false;
    }
    for (const QDate &day : qAsConst(m_fullNow))
        emit dayFull(day);
    if (m_droppedNow > 0) {
        m_lostTotal += m_droppedNow;
        emit rowsLost(m_droppedNow, m_lostTotal);
    }
    for (const auto &id : qAsConst(ids)) {
        m_writtenIds.insert(id.first, id.second);
        m_writtenOrder.append(id.first);
    }
    // Only the newest gantryRowsKept sequences stay: with 260 written, the 4 oldest are forgotten.
    if (m_writtenOrder.size() > gantryRowsKept) {
        const int drop = m_writtenOrder.size() - gantryRowsKept;
        for (int i = 0; i < drop; ++i)
            m_writtenIds.remove(m_writtenOrder.at(i));
        m_writtenOrder.remove(0, drop);
    }
    const int count = m_pending.size();
    // m_pending is in sequence order, so committed() gets the highest sequence this commit
    // handled.
    const qint64 last = m_pending.isEmpty() ? 0 : m_pending.last().sequence;
    m_pending.clear();
    m_unmarkedLost = 0;
    if (hadPending)
        emit pendingRowsChanged(0);
    succeeded(count);
    if (last > 0)
        emit committed(last);
    return true;
}

// A new day is first counted from the file, so the bound holds across restarts. rows_lost marks
// pass the bound.
bool RecordStore::insert(const RecordRow &row)
{
    const QDate day = row.day();
    if (day != m_dayCount.day && !countDay(day))
        return false;
    // At the bound the row is not stored. The first such row inserts a day_full mark with detail
    // 1; rows is set to 0 for that call so the mark itself passes the bound, then restored, so the
    // mark is not counted. Later drops rewrite the mark's detail: with a bound of 5000, row 5001
    // makes the mark and row 5002 sets its detail to 2.
    if (m_dayCount.rows >= m_maxRowsPerDay && row.kind != RecordKind::text(RecordKind::RowsLost)) {
        ++m_dayCount.dropped;
        ++m_droppedNow;
        if (m_dayCount.markId == 0) {
            // The mark goes where the first row was dropped; its count grows with the day.
            const qint64 rows = m_dayCount.rows;
            m_dayCount.rows = 0;
            const bool marked = insert(markRow(RecordKind::DayFull, row, 1));
            m_dayCount.rows = rows;
            m_dayCount.markId = m_insert->lastInsertId().toLongLong();
            m_fullNow.append(day);
            return marked;
        }
        QSqlQuery update(m_db);
        update.prepare(QStringLiteral("UPDATE actions SET detail = ? WHERE id = ?"));
        update.addBindValue(QString::number(m_dayCount.dropped));
        update.addBindValue(m_dayCount.markId);
        if (!update.exec()) {
            report(update.lastError());
            return false;
        }
        return true;
    }
    // Values are bound in rowColumns() order, from day to program. Negative numbers bind as typed
    // NULLs, which select() reads back as -1.
    m_insert->addBindValue(day.toString(Qt::ISODate));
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
    m_insert->addBindValue(row.gantryMs >= 0 ? QVariant(row.gantryMs) : QVariant(QVariant::LongLong));
    m_insert->addBindValue(row.feedAgeMs >= 0 ? QVariant(row.feedAgeMs) : QVariant(QVariant::LongLong));
    m_insert->addBindValue(row.unitConnected >= 0 ? QVariant(row.unitConnected) : QVariant(QVariant::Int));
    m_insert->addBindValue(row.yellow >= 0 ? QVariant(row.yellow) : QVariant(QVariant::Int));
    m_insert->addBindValue(textOrNull(row.host));
    m_insert->addBindValue(textOrNull(row.program));
    if (!m_insert->exec()) {
        report(m_insert->lastError());
        return false;
    }
    m_rowInserted = true;
    ++m_dayCount.rows;
    return true;
}

// One query gives the day's row count (marks included), the id of its day_full mark and that
// mark's count. With no mark, both of the last two are NULL and read as 0.
bool RecordStore::countDay(const QDate &day)
{
    DayCount count;
    count.day = day;
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT COUNT(*), MAX(CASE WHEN kind = ? THEN id END),"
                                 " MAX(CASE WHEN kind = ? THEN CAST(detail AS INTEGER) END)"
                                 " FROM actions WHERE day = ?"));
    query.addBindValue(RecordKind::text(RecordKind::DayFull));
    query.addBindValue(RecordKind::text(RecordKind::DayFull));
    query.addBindValue(day.toString(Qt::ISODate));
    if (!query.exec() || !query.next()) {
        report(query.lastError().text());
        return false;
    }
    count.rows = query.value(0).toLongLong();
    count.markId = query.value(1).toLongLong();
    count.dropped = query.value(2).toLongLong();
    m_dayCount = count;
    return true;
}

// Clears m_reported so the next failure is logged again. resumed() is emitted only after a
// failure.
void RecordStore::succeeded(int written)
{
    m_reported = false;
    if (m_failing) {
        m_failing = false;
        qCInfo(lcRecord).noquote() << "race record" << m_path << "written again," << written << "rows that waited";
        emit resumed(written);
    }
}

// All deletes run in one transaction. Afterwards the freed pages are vacuumed and the log is
// truncated.
void RecordStore::retention(const QDate &today)
{
    if (!ensureOpen())
        return;
    const QString todayText = today.toString(Qt::ISODate);
    if (!m_db.transaction()) {
        report(m_db.lastError());
        return;
    }
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("DELETE FROM actions WHERE day < ?"));
    // Keeps keepDays days, today included: with keepDays 30, the oldest day kept is today minus
    // 29.
    query.addBindValue(today.addDays(-keepDays + 1).toString(Qt::ISODate));
    bool done = query.exec();
    int daysDropped = 0;
    // While over the byte bound, whole days go, oldest first; this loop never deletes today or a
    // later day, even if they alone are over the bound. ISO dates compare as text in date order.
    while (done && usedBytesNow() > m_maxBytes) {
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
    if (!done || !m_db.commit()) {
        report(done ? m_db.lastError().text() : query.lastError().text());
        m_db.rollback();
        return;
    }
    // The counts may belong to deleted days, so the next insert counts its day again.
    m_dayCount = DayCount();
    if (daysDropped > 0)
        qCInfo(lcRecord) << "race record over its bound: the oldest" << daysDropped << "days deleted";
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
        if (!m_db.commit())
            m_db.rollback();
    }
    // TRUNCATE empties the write-ahead log file after the checkpoint.
    exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

qint64 RecordStore::usedBytesNow()
{
    // Pages in use times the page size. Freed pages do not count, so a delete lowers the result
    // before any vacuum: 300 pages with 50 free at 4096 bytes give 1,024,000.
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
    // Returns an empty list when the file cannot be opened or the query fails.
    if (!m_insert && !ensureOpen())
        return rows;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1 FROM actions WHERE %2").arg(rowColumns(), where));
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        report(query.lastError().text());
        return rows;
    }
    // The SELECT starts at day, so a column's index is its distance from firstRowColumn.
    const auto value = [&query](Column column) { return query.value(int(column) - int(firstRowColumn)); };
    while (query.next()) {
        RecordRow row;
        row.epochMs = value(Column::EpochMs).toLongLong();
        row.utcOffsetSeconds = value(Column::UtcOffsetS).toInt();
        row.source = value(Column::Source).toString();
        row.kind = value(Column::Kind).toString();
        row.detail = value(Column::Detail).toString();
        // A NULL reads back as -1, RecordRow's value for unset.
        row.holdMs = value(Column::HoldMs).isNull() ? -1 : value(Column::HoldMs).toLongLong();
        row.feedTimeOfDay = value(Column::FeedTimeOfDay).toString();
        row.feedElapsed = value(Column::FeedElapsed).toString();
        row.flag = value(Column::Flag).toString();
        row.runName = value(Column::RunName).toString();
        row.gantryMs = value(Column::GantryMs).isNull() ? -1 : value(Column::GantryMs).toLongLong();
        const auto number = [&value](Column column) {
            return value(column).isNull() ? -1 : value(column).toLongLong();
        };
        row.feedAgeMs = number(Column::FeedAgeMs);
        row.unitConnected = int(number(Column::UnitConnected));
        row.yellow = int(number(Column::Yellow));
        row.host = value(Column::Host).toString();
        row.program = value(Column::Program).toString();
        rows.append(row);
    }
    return rows;
}

bool RecordStore::exec(const QString &sql)
{
    QSqlQuery query(m_db);
    if (query.exec(sql))
        return true;
    // A read-only failure is remembered so that write() reopens the connection.
    m_readOnly = m_readOnly || query.lastError().nativeErrorCode() == sqliteReadOnly;
    report(sql + QStringLiteral(": ") + query.lastError().text());
    return false;
}

void RecordStore::report(const QSqlError &error)
{
    m_readOnly = m_readOnly || error.nativeErrorCode() == sqliteReadOnly;
    report(error.text());
}

void RecordStore::report(const QString &message)
{
    // Every failure sets m_failing, but only the first failure since the last success is logged
    // and signalled.
    m_failing = true;
    // Once until the next success: a full disk must not flood the journal.
    if (m_reported)
        return;
    m_reported = true;
    qCWarning(lcRecord).noquote() << "race record" << m_path << message;
    emit failed(message);
}
