// The race record against a hostile disk: each fault as a fixture, with the rows in the file
// before and after, the rows lost and what the panel says.
//
// A full or read-only disk is a small tmpfs the test mounts in a mount namespace of its own
// (with a user namespace when it does not run as root), so nothing outside the test sees it.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "FakeRecordClock.h"
#include "RaceRecord.h"

namespace {

QString g_noMounts; // why the test cannot mount, empty when it can

bool writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// Runs before any thread exists: unshare() refuses a threaded process a user namespace.
void enterMountNamespace()
{
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (uid != 0) {
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            g_noMounts = QStringLiteral("no user namespace: %1").arg(QString::fromLocal8Bit(strerror(errno)));
            return;
        }
        writeText(QStringLiteral("/proc/self/setgroups"), "deny");
        writeText(QStringLiteral("/proc/self/uid_map"), QStringLiteral("0 %1 1").arg(uid).toLatin1());
        writeText(QStringLiteral("/proc/self/gid_map"), QStringLiteral("0 %1 1").arg(gid).toLatin1());
    } else if (unshare(CLONE_NEWNS) != 0) {
        g_noMounts = QStringLiteral("no mount namespace: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return;
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        g_noMounts = QStringLiteral("mounts not private: %1").arg(QString::fromLocal8Bit(strerror(errno)));
}

// A read-only file is read-only to root too (CI runs as root): without the capabilities that
// override file permissions.
void dropPermissionOverride()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return;
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
    {
        // Permitted too: access() asks that set, open() the effective one.
        data[0].effective &= ~(1u << cap);
        data[0].permitted &= ~(1u << cap);
    }
    syscall(SYS_capset, &header, data);
}

// A small disk of the test's own at `path`, unmounted when it goes.
class SmallDisk
{
public:
    explicit SmallDisk(const QString &path)
        : m_path(path)
    {
        const QByteArray where = QFile::encodeName(path);
        m_mounted = mount("tmpfs", where.constData(), "tmpfs", 0, "size=1m") == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }

    // Fills what is left with a file of its own.
    void fill()
    {
        QFile filler(QDir(m_path).filePath(QStringLiteral("filler")));
        filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
        // The last partial block as well: not a byte left for the record.
        QByteArray byte(1, 'x');
        while (filler.write(byte) == 1) {
        }
    }
    void free() { QFile::remove(QDir(m_path).filePath(QStringLiteral("filler"))); }

private:
    QString m_path;
    bool m_mounted = false;
};

// The rows in the file itself, read by a connection of the test's own; -1 when it is no record.
int rowsInFile(const QString &path)
{
    if (!QFileInfo::exists(path))
        return 0;
    int rows = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("count"));
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(QStringLiteral("SELECT COUNT(*) FROM actions"), db);
            if (query.next())
                rows = query.value(0).toInt();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("count"));
    return rows;
}

bool execAll(const QString &path, const QStringList &statements)
{
    bool done = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("edit"));
        db.setDatabaseName(path);
        done = db.open();
        for (const QString &sql : statements) {
            QSqlQuery query(db);
            done = done && query.exec(sql);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("edit"));
    return done;
}

} // namespace

class TestRecordFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void faults_data();
    void faults();
    void boundsLeaveAMark_data();
    void boundsLeaveAMark();

private:
    void record(RaceRecord &record, int rows);

    FakeRecordClock m_clock;
    int m_next = 0;
};

void TestRecordFaults::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Orvenna"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_recordfaults"));
}

void TestRecordFaults::record(RaceRecord &record, int rows)
{
    // Pairs of a rolling start and its start, as the panel lists them.
    for (int i = 0; i < rows; ++i) {
        LampEvent event;
        event.kind = i % 2 == 0 ? LampEvent::RollingStart : LampEvent::LightsOut;
        event.holdMs = i % 2 == 0 ? -1 : 1200;
        event.origin = ActionOrigin::Key;
        record.recordLampEvent(event);
        m_clock.advance(600);
        ++m_next;
    }
}

void TestRecordFaults::faults_data()
{
    // Each fault: 30 rows recorded (10 before a fault that comes while running, 20 while it
    // lasts), then it ends. The rows the file holds as the program starts (-1: not a record)
    // and once the fault is over, the rows lost, and what the panel says: a text in its
    // notices (they stay until the operator has read them) and whether it showed a write
    // error meanwhile.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::addColumn<int>("lost");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<bool>("writeError");

    QTest::newRow("full disk mid-run") << "full" << 0 << 30 << 0 << "возобновлена, записано строк из памяти: 20" << true;
    QTest::newRow("full disk at start") << "full at start" << 0 << 30 << 0 << "возобновлена, записано строк из памяти: 30" << true;
    QTest::newRow("read-only file") << "read-only" << 10 << 30 << 0 << "возобновлена, записано строк из памяти: 20" << true;
    QTest::newRow("missing folder") << "missing folder" << 0 << 30 << 0 << "" << false;
    QTest::newRow("folder deleted while running") << "folder deleted" << 0 << 30 << 0 << "записан заново из открытого файла" << false;
    QTest::newRow("foreign file") << "foreign" << -1 << 30 << 0 << "непригоден (file is not a database" << false;
    QTest::newRow("truncated file") << "truncated" << -1 << 30 << 0 << "непригоден" << false;
    QTest::newRow("newer schema") << "newer" << 10 << 30 << 0 << "непригоден (written by a newer program" << false;
    QTest::newRow("renamed column") << "renamed column" << 10 << 30 << 0 << "непригоден (other columns" << false;
    QTest::newRow("second program") << "second program" << -1 << 30 << 0 << "возобновлена, записано строк из памяти: 30" << true;
}

void TestRecordFaults::faults()
{
    QFETCH(QString, fault);
    QFETCH(int, before);
    QFETCH(int, after);
    QFETCH(int, lost);
    QFETCH(QString, notice);
    QFETCH(bool, writeError);

    const bool needsDisk = fault == QLatin1String("full") || fault == QLatin1String("full at start");
    if (needsDisk && !g_noMounts.isEmpty())
        QSKIP(qPrintable(g_noMounts));

    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    std::unique_ptr<SmallDisk> disk;
    if (needsDisk) {
        disk = std::make_unique<SmallDisk>(temporary.path());
        QVERIFY(disk->mounted());
    }
    const QString folder = temporary.filePath(QStringLiteral("data/record"));
    const QString path = QDir(folder).filePath(QStringLiteral("race-record.sqlite"));
    m_clock = FakeRecordClock();
    const QDate day = m_clock.wall.date();
    bool sawError = false;
    const auto make = [&] {
        auto made = std::make_unique<RaceRecord>(folder, RecordStore::defaultMaxBytes, m_clock.clock());
        connect(made.get(), &RaceRecord::writeErrorChanged, this, [&sawError, record = made.get()] {
            sawError = sawError || !record->writeError().isEmpty();
        });
        return made;
    };

    // The file as the fault finds it.
    QProcess other;
    if (fault == QLatin1String("foreign")) {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeText(path, "time,kind\r\n14:03:21,start\r\n"));
    } else if (fault == QLatin1String("truncated") || fault == QLatin1String("newer")
               || fault == QLatin1String("renamed column") || fault == QLatin1String("read-only")) {
        {
            auto first = make();
            record(*first, 10);
            if (fault == QLatin1String("truncated")) {
                // Long enough to span pages.
                for (int i = 0; i < 200; ++i)
                    first->recordText(QString(200, QLatin1Char('x')), ActionOrigin::Screen);
            }
            QCOMPARE(first->store().rowsOfDay(day).size(), fault == QLatin1String("truncated") ? 210 : 10);
        }
        QVERIFY(execAll(path, {QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")}));
        if (fault == QLatin1String("truncated")) {
            QFile file(path);
            QVERIFY(file.resize(file.size() / 2));
        } else if (fault == QLatin1String("read-only")) {
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        } else if (fault == QLatin1String("newer")) {
            QVERIFY(execAll(path, {QStringLiteral("PRAGMA user_version = %1").arg(RecordStore::schemaVersion + 1)}));
        } else {
            QVERIFY(execAll(path, {QStringLiteral("ALTER TABLE actions RENAME COLUMN flag TO flags")}));
        }
    } else if (fault == QLatin1String("full at start")) {
        disk->fill();
    } else if (fault == QLatin1String("second program")) {
        other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        other.start(QStringLiteral(RECORD_BURST), {folder});
        QVERIFY(other.waitForStarted());
        QVERIFY(other.waitForReadyRead(30000));
    }
    if (fault != QLatin1String("second program"))
        QCOMPARE(rowsInFile(path), before);

    auto record = make();
    if (fault == QLatin1String("read-only")) {
        this->record(*record, 20);
        record->store().check();
        QCOMPARE(record->store().rowsOfDay(day).size(), 30);
        QTRY_VERIFY(!record->writeError().isEmpty());
        QTRY_COMPARE(record->pendingRows(), 20);
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        record->store().check();
    } else if (fault == QLatin1String("full") || fault == QLatin1String("missing folder")
        || fault == QLatin1String("folder deleted") || fault == QLatin1String("second program")
        || fault == QLatin1String("full at start")) {
        this->record(*record, 10);
        record->store().check();
        if (fault == QLatin1String("full") || fault == QLatin1String("folder deleted"))
            QCOMPARE(rowsInFile(path), 10);
        if (fault == QLatin1String("full"))
            disk->fill();
        else if (fault == QLatin1String("folder deleted"))
            QVERIFY(QDir(temporary.filePath(QStringLiteral("data"))).removeRecursively());
        this->record(*record, 20);
        record->store().check();
        // Nothing is missing meanwhile: what the disk did not take waits in memory.
        QCOMPARE(record->store().rowsOfDay(day).size(), 30);
        if (writeError) {
            QTRY_VERIFY(!record->writeError().isEmpty());
            QTRY_VERIFY(record->pendingRows() >= 20);
        }
        QCOMPARE(record->lastStarts().size(), RaceRecord::lastStartsShown);
        // The fault ends.
        if (fault == QLatin1String("full") || fault == QLatin1String("full at start"))
            disk->free();
        else if (fault == QLatin1String("second program")) {
            other.kill();
            QVERIFY(other.waitForFinished());
        }
        record->store().check();
    } else {
        // The unusable file is aside, a new one started.
        record->store().check();
        QCOMPARE(rowsInFile(path), 0);
        this->record(*record, 30);
    }

    QCOMPARE(record->store().rowsOfDay(day).size(), 30);
    QTRY_COMPARE(record->pendingRows(), 0);
    QTRY_VERIFY(record->writeError().isEmpty());
    if (fault == QLatin1String("second program")) {
        // The other program's rows are there too, ours after them.
        QVERIFY(rowsInFile(path) > after);
    } else {
        QCOMPARE(rowsInFile(path), after);
    }
    QCOMPARE(record->rowsLost(), qint64(lost));
    QCOMPARE(sawError, writeError);
    if (notice.isEmpty()) {
        QVERIFY2(record->notices().isEmpty(), qPrintable(record->notices().join(QLatin1Char('\n'))));
    } else {
        QTRY_VERIFY2(record->notices().join(QLatin1Char('\n')).contains(notice),
                     qPrintable(record->notices().join(QLatin1Char('\n'))));
        record->acknowledgeNotices();
        QVERIFY(record->notices().isEmpty());
    }
    if (before < 0 || fault == QLatin1String("newer") || fault == QLatin1String("renamed column")
        || fault == QLatin1String("truncated")) {
        if (fault != QLatin1String("second program")) {
            // The old file is kept aside, whole, for whoever wants to look into it.
            const QStringList asides = QDir(folder).entryList({QStringLiteral("race-record-unusable-*.sqlite")});
            QCOMPARE(asides.size(), 1);
        }
    }
}

void TestRecordFaults::boundsLeaveAMark_data()
{
    // The rows waiting in memory and one day's rows are bounded: what goes beyond is lost, marked
    // where it was, and counted on the panel and in the record for good.
    QTest::addColumn<int>("maxPending");
    QTest::addColumn<int>("maxPerDay");
    QTest::addColumn<QStringList>("kinds");
    QTest::newRow("more rows wait than memory holds")
        << 6 << RecordStore::defaultMaxRowsPerDay
        << QStringList{"rows_lost|4", "rolling_start|", "start|rolling", "rolling_start|", "start|rolling",
                       "rolling_start|", "start|rolling"};
    QTest::newRow("the day's bound")
        << RecordStore::defaultMaxPendingRows << 4
        << QStringList{"text|a", "text|b", "text|c", "text|d", "day_full|6"};
}

void TestRecordFaults::boundsLeaveAMark()
{
    QFETCH(int, maxPending);
    QFETCH(int, maxPerDay);
    QFETCH(QStringList, kinds);

    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    m_clock = FakeRecordClock();
    const QDate day = m_clock.wall.date();
    // Memory overflows while the file is held by another: a file where the folder should be.
    const QString blocked = temporary.filePath(QStringLiteral("data"));
    const bool overflow = maxPending < RecordStore::defaultMaxPendingRows;
    if (overflow)
        QVERIFY(writeText(blocked, "in the way"));
    {
        RaceRecord record(blocked, RecordStore::defaultMaxBytes, m_clock.clock(), nullptr, maxPending, maxPerDay);
        if (overflow) {
            this->record(record, 10);
            record.store().check();
            QTRY_COMPARE(record.rowsLost(), qint64(4));
            QVERIFY(record.notices().join(QLatin1Char('\n')).contains(QStringLiteral("потеряны: 4 (всего 4)")));
            QVERIFY(QFile::remove(blocked));
            record.store().check();
        } else {
            for (const char *text : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"})
                record.recordText(QString::fromLatin1(text), ActionOrigin::Screen);
            record.store().check();
            QTRY_COMPARE(record.rowsLost(), qint64(6));
            QVERIFY(record.notices().join(QLatin1Char('\n')).contains(QStringLiteral("достиг предела")));
        }
        QStringList stored;
        for (const RecordRow &row : record.store().rowsOfDay(day))
            stored << row.kind + QLatin1Char('|') + row.detail;
        QCOMPARE(stored, kinds);
    }
    // The count lasts: the next run reads it from the record.
    RaceRecord again(blocked, RecordStore::defaultMaxBytes, m_clock.clock());
    QTRY_COMPARE(again.rowsLost(), qint64(overflow ? 4 : 6));
}

int main(int argc, char *argv[])
{
    enterMountNamespace();
    dropPermissionOverride();
    QCoreApplication app(argc, argv);
    TestRecordFaults test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_recordfaults.moc"
