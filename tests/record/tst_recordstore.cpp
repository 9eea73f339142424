/*
 * Tests RecordStore against its SQLite file in three ways. A helper process is killed mid-burst
 * and every action it reported must still be stored. Files of older schemas are opened and brought
 * up to the current schema with their rows intact. Retention trims 400 days of rows to the newest
 * contiguous days, at most a year and under a byte bound. Connection gives the test raw SQL access
 * to the same file, to build older files or inspect the results, and each test works in a
 * temporary directory.
 */
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "RecordStore.h"

namespace {

// Fixed so that rowsOfDay and runRetention count from the same day the written rows carry
// ('2026-06-14').
const QDate today(2026, 6, 14);

// A connection of the test's own to the file, closed and removed with it.
class Connection
{
public:
    // Every Connection registers under the same name, so only one may be alive at a time; the
    // tests scope them for that. Whether the file opened is left for the caller to check with
    // isOpen().
    explicit Connection(const QString &path)
    {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name());
        m_db.setDatabaseName(path);
        m_db.open();
    }
    ~Connection()
    {
        m_db.close();
        // Drops this object's handle before removeDatabase, since Qt warns when a connection still
        // referenced elsewhere is removed.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name());
    }
    QSqlDatabase &db() { return m_db; }
    // First column of the first row, or an invalid QVariant when the query yields no row or fails.
    QVariant value(const QString &sql)
    {
        QSqlQuery query(sql, m_db);
        return query.next() ? query.value(0) : QVariant();
    }

private:
    static QString name() { return QStringLiteral("test"); }
    QSqlDatabase m_db;
};

qint64 fileBytes(const QString &path)
{
    // Counts the -wal file too, because in WAL mode written pages may sit there before they reach
    // the main file; a missing file adds 0.
    return QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size();
}

} // namespace

class TestRecordStore : public QObject
{
    Q_OBJECT

private slots:
    void killedInTheMiddleOfABurst_data();
    void killedInTheMiddleOfABurst();
    void olderFilesAreBroughtUp_data();
    void olderFilesAreBroughtUp();
    void olderSchemaIsMigrated();
    void retentionKeepsAYearUnderTheBound_data();
    void retentionKeepsAYearUnderTheBound();
};

void TestRecordStore::killedInTheMiddleOfABurst_data()
{
    QTest::addColumn<int>("killAfter");
    QTest::newRow("first row") << 1;
    QTest::newRow("50 rows") << 50;
    QTest::newRow("500 rows") << 500;
}

void TestRecordStore::killedInTheMiddleOfABurst()
{
    QFETCH(int, killAfter);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    QProcess burst;
    burst.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The helper gets the directory to write in and prints one "recorded N" line per action it has
    // stored.
    burst.start(QStringLiteral(RECORD_BURST), {dir.path()});
    QVERIFY(burst.waitForStarted());
    QSet<int> recorded;
    QByteArray pending;
    // Counts distinct numbers until killAfter is reached; a line without its newline yet stays in
    // pending for the next read.
    while (recorded.size() < killAfter) {
        QVERIFY2(burst.waitForReadyRead(30000), "the helper stopped printing");
        pending += burst.readAllStandardOutput();
        int end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            QVERIFY(line.startsWith("recorded "));
            // mid(9) skips "recorded ", which is nine characters long.
            recorded.insert(line.mid(9).toInt());
        }
    }
    burst.kill(); // SIGKILL: nothing runs after it
    QVERIFY(burst.waitForFinished());
    // Lines printed before the kill count too; a line cut short does not.
    pending += burst.readAllStandardOutput();
    QList<QByteArray> lines = pending.split('\n');
    // The piece after the last newline is either empty or a line the kill cut short, e.g.
    // "recorded 51\nrecor" splits into "recorded 51" and "recor", and "recor" is dropped.
    lines.removeLast();
    for (const QByteArray &line : lines)
        recorded.insert(line.mid(9).toInt());

    Connection connection(dir.filePath(QStringLiteral("race-record.sqlite")));
    QVERIFY2(connection.db().isOpen(), qPrintable(connection.db().lastError().text()));
    // The kill may land mid-write, so the file itself must still pass SQLite's check.
    QCOMPARE(connection.value(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    QSet<int> stored;
    QSqlQuery query(QStringLiteral("SELECT detail FROM actions WHERE kind = 'text'"), connection.db());
    // The number follows a seven-character prefix in detail.
    while (query.next())
        stored.insert(query.value(0).toString().mid(7).toInt());
    for (int number : recorded)
        QVERIFY2(stored.contains(number), qPrintable(QStringLiteral("action %1 was reported but is gone").arg(number)));
    // Stored may hold more than was reported: rows written just before the kill whose lines were
    // never read.
    QVERIFY(stored.size() >= recorded.size());
}

void TestRecordStore::olderFilesAreBroughtUp_data()
{
    // Each version's file as its program made it: the table, then the later columns.
    QTest::addColumn<int>("version");
    QTest::addColumn<QStringList>("statements");
    // The twelve columns of schema 1; the version 2 row adds gantry_ms as the thirteenth.
    const QString firstTable = QStringLiteral(
        "CREATE TABLE actions (id INTEGER PRIMARY KEY, day TEXT NOT NULL, epoch_ms INTEGER NOT NULL,"
        " utc_offset_s INTEGER NOT NULL, source TEXT NOT NULL, kind TEXT NOT NULL, detail TEXT, hold_ms INTEGER,"
        " feed_time_of_day TEXT, feed_elapsed TEXT, flag TEXT, run_name TEXT)");
    // No user_version is set, so SQLite reports 0, and the file is expected to read like version
    // 1.
    QTest::newRow("before versions") << 1 << QStringList{firstTable};
    QTest::newRow("1") << 1 << QStringList{firstTable, "PRAGMA user_version = 1"};
    QTest::newRow("2: gantry_ms")
        << 2 << QStringList{firstTable, "ALTER TABLE actions ADD COLUMN gantry_ms INTEGER", "PRAGMA user_version = 2"};
}

void TestRecordStore::olderFilesAreBroughtUp()
{
    QFETCH(int, version);
    QFETCH(QStringList, statements);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("race-record.sqlite"));
    {
        Connection connection(path);
        for (const QString &sql : statements) {
            QSqlQuery query(connection.db());
            QVERIFY2(query.exec(sql), qPrintable(query.lastError().text()));
        }
        QSqlQuery insert(connection.db());
        QVERIFY(insert.exec(QStringLiteral("INSERT INTO actions (day, epoch_ms, utc_offset_s, source, kind, detail, hold_ms)"
                                           " VALUES ('2026-06-14', 1781438666750, 7200, 'key', 'start', 'standing', 1480)")));
    }
    // columnNames must list exactly the columns these statements create: 12 for version 1, 13 for
    // version 2.
    QCOMPARE(RecordStore::columnNames(version).size(), version == 1 ? 12 : 13);
    {
        // Opening the store is what migrates the file, before any read.
        RecordStore store(path, RecordStore::defaultMaxBytes);
        const QVector<RecordRow> rows = store.rowsOfDay(today);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).holdMs, qint64(1480));
        // The new columns of an old row are empty.
        QCOMPARE(rows.at(0).feedAgeMs, qint64(-1));
        QCOMPARE(rows.at(0).yellow, -1);
        QVERIFY(rows.at(0).host.isEmpty());
        RecordRow row;
        // One second after the old row, so it falls on the same day.
        row.epochMs = 1781438667750;
        row.utcOffsetSeconds = 7200;
        row.source = QStringLiteral("key");
        row.kind = QStringLiteral("reset");
        row.feedAgeMs = 250;
        row.unitConnected = 1;
        row.host = QStringLiteral("box-1");
        row.program = QStringLiteral("lumetra-operator");
        store.append(row);
        QCOMPARE(store.rowsOfDay(today).size(), 2);
    }
    Connection connection(path);
    // Read after the store is destroyed, so this is what the migration left on disk.
    QCOMPARE(connection.value(QStringLiteral("PRAGMA user_version")).toInt(), RecordStore::schemaVersion);
    QStringList columns;
    QSqlQuery info(QStringLiteral("PRAGMA table_info(actions)"), connection.db());
    while (info.next())
        columns << info.value(1).toString();
    // Migrated columns must come in the same order as a fresh file of the current schema.
    QCOMPARE(columns, RecordStore::columnNames(RecordStore::schemaVersion));
    QCOMPARE(connection.value(QStringLiteral("SELECT feed_age_ms || ' ' || unit_connected || ' ' || host || ' ' || program"
                                             " FROM actions WHERE kind = 'reset'")).toString(),
             QStringLiteral("250 1 box-1 lumetra-operator"));
}

void TestRecordStore::retentionKeepsAYearUnderTheBound_data()
{
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<bool>("sizeBound");
    // 50 MiB holds the whole year; 1 MiB forces trimming by size before age.
    QTest::newRow("a year fits") << qint64(50 * 1024 * 1024) << false;
    QTest::newRow("over the size bound") << qint64(1024 * 1024) << true;
}

// A file of an older program (schema 1, no gantry_ms; the first ones set no version at all) is
// brought to this schema: its rows stay as they were, with no confirmation, and new rows and
// confirmations go in the new column.
void TestRecordStore::olderSchemaIsMigrated()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("race-record.sqlite"));
    {
        Connection connection(path);
        QSqlQuery query(connection.db());
        for (const char *sql : {
                 "CREATE TABLE actions (id INTEGER PRIMARY KEY, day TEXT NOT NULL, epoch_ms INTEGER NOT NULL,"
                 " utc_offset_s INTEGER NOT NULL, source TEXT NOT NULL, kind TEXT NOT NULL, detail TEXT,"
                 " hold_ms INTEGER, feed_time_of_day TEXT, feed_elapsed TEXT, flag TEXT, run_name TEXT)",
                 "INSERT INTO actions (day, epoch_ms, utc_offset_s, source, kind, detail, hold_ms) VALUES"
                 " ('2026-06-14', 1781438666750, 7200, 'key', 'start', 'standing', 1480)"})
            QVERIFY2(query.exec(QLatin1String(sql)), qPrintable(query.lastError().text()));
    }
    const QDate day(2026, 6, 14);
    {
        RecordStore store(path, RecordStore::defaultMaxBytes);
        const QVector<RecordRow> old = store.rowsOfDay(day);
        QCOMPARE(old.size(), 1);
        QCOMPARE(old.first().holdMs, qint64(1480));
        // A NULL gantry_ms reads as -1.
        QCOMPARE(old.first().gantryMs, qint64(-1));
        RecordRow row = old.first();
        row.epochMs += 1000;
        // The returned sequence is the key setGantryMs uses to find the row.
        const qint64 sequence = store.append(row);
        QCOMPARE(store.rowsOfDay(day).size(), 2);
        store.setGantryMs(sequence, 17);
        QCOMPARE(store.rowsOfDay(day).last().gantryMs, qint64(17));
    }
    Connection connection(path);
    QCOMPARE(connection.value(QStringLiteral("PRAGMA user_version")).toInt(), RecordStore::schemaVersion);
    // Only the row from the older file keeps gantry_ms NULL; the appended one got 17.
    QCOMPARE(connection.value(QStringLiteral("SELECT COUNT(*) FROM actions WHERE gantry_ms IS NULL")).toInt(), 1);
}

void TestRecordStore::retentionKeepsAYearUnderTheBound()
{
    QFETCH(qint64, maxBytes);
    QFETCH(bool, sizeBound);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("race-record.sqlite"));

    // The file as the program makes it, then 400 days of 12 starts a day (6 rows each: a
    // standing start, its four reds and the start), written directly.
    { RecordStore(path, maxBytes).usedBytes(); }
    // 400 days, more than a year, so retention by age always has something to drop.
    constexpr int days = 400;
    {
        Connection connection(path);
        QSqlDatabase &db = connection.db();
        QVERIFY(db.transaction());
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral(
            "INSERT INTO actions (day, epoch_ms, utc_offset_s, source, kind, detail, hold_ms,"
            " feed_time_of_day, feed_elapsed, flag, run_name) VALUES (?, ?, 7200, 'key', ?, ?, ?,"
            " '14:03:20', '00:00:00', 'GREEN', 'Heat 3 Juniors')"));
        // Oldest day first: d = 399 writes today minus 399 days, and d = 0 writes today.
        for (int d = days - 1; d >= 0; --d) {
            const QDate day = today.addDays(-d);
            // 10:00 at UTC+2, the same offset the insert stores as utc_offset_s.
            const qint64 dayMs = QDateTime(day, QTime(10, 0), Qt::OffsetFromUTC, 7200).toMSecsSinceEpoch();
            for (int start = 0; start < 12; ++start) {
                for (int row = 0; row < 6; ++row) {
                    const QString kind = row == 0 ? "standing_start" : row == 5 ? "start" : "red";
                    insert.addBindValue(day.toString(Qt::ISODate));
                    // Starts are ten minutes apart and rows one second apart, e.g. start 3, row 2
                    // is dayMs + 1800000 + 2000.
                    insert.addBindValue(dayMs + start * 600000 + row * 1000);
                    insert.addBindValue(kind);
                    // The standing start row has no detail, the reds are numbered 1 to 4, and the
                    // start row says "standing".
                    insert.addBindValue(row == 5 ? QStringLiteral("standing") : row > 0 ? QString::number(row) : QString());
                    // Only the start row gets a hold, 1500 plus its index; the others bind a typed
                    // null.
                    insert.addBindValue(row == 5 ? QVariant(1500 + start) : QVariant(QVariant::LongLong));
                    QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
                }
            }
        }
        // All 28800 rows (400 × 72) go in one transaction.
        QVERIFY(db.commit());
    }
    const qint64 before = fileBytes(path);

    RecordStore store(path, maxBytes);
    // Retention runs against the same fixed today the rows were written for.
    store.runRetention(today);
    const qint64 used = store.usedBytes();
    QVERIFY(used <= maxBytes);

    Connection connection(path);
    const QDate oldest = QDate::fromString(connection.value("SELECT MIN(day) FROM actions").toString(), Qt::ISODate);
    const QDate newest = QDate::fromString(connection.value("SELECT MAX(day) FROM actions").toString(), Qt::ISODate);
    const int kept = connection.value("SELECT COUNT(DISTINCT day) FROM actions").toInt();
    QCOMPARE(newest, today);
    // The newest days are kept, without a gap, and none older than a year.
    QCOMPARE(kept, int(oldest.daysTo(today)) + 1);
    QVERIFY(oldest > today.addDays(-RecordStore::keepDays));
    // 72 rows per day (12 starts × 6), so every kept day is whole.
    QCOMPARE(connection.value("SELECT COUNT(*) FROM actions").toInt(), kept * 72);
    if (sizeBound) {
        // With 1 MiB the bound must bite well inside the year, yet still leave more than a month.
        QVERIFY2(kept < 300, qPrintable(QString::number(kept)));
        QVERIFY2(kept > 30, qPrintable(QString::number(kept)));
        // The freed pages went back to the disk.
        QVERIFY2(fileBytes(path) <= maxBytes, qPrintable(QString::number(fileBytes(path))));
        // The file shrank, so deleting the rows also returned their pages to the disk.
        QVERIFY(fileBytes(path) < before);
    } else {
        // Bound by age alone: exactly keepDays days, today included.
        QCOMPARE(oldest, today.addDays(-RecordStore::keepDays + 1));
    }
    QCOMPARE(connection.value(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
}

QTEST_GUILESS_MAIN(TestRecordStore)
#include "tst_recordstore.moc"
