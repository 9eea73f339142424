// The race record's cost to the screen and on disk: how long one record() call holds the
// calling (screen) thread, over 1,000 calls, and the file's size after 10,000 standing starts
// (six rows each: the standing start, its four reds, the start with its hold time).
// Usage: bench_record [FOLDER (default: a temporary one)]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <vector>

#include "RaceRecord.h"

namespace {

QTextStream out(stdout);

// Waits until every row recorded so far is on disk.
void waitCommitted(RaceRecord &record, qint64 sequence, qint64 &committed)
{
    QSignalSpy spy(&record, &RaceRecord::committed);
    while (committed < sequence && spy.wait(60000))
        committed = spy.last().at(0).toLongLong();
}

qint64 fileBytes(const QString &path)
{
    return QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir temporary;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();

    RaceRecord record(folder, RecordStore::defaultMaxBytes, RecordClock::system());
    qint64 committed = 0;
    qint64 sequence = 0;
    record.setFeed({{QStringLiteral("flagState"), QStringLiteral("GREEN")},
                    {QStringLiteral("timeOfDay"), QStringLiteral("14:03:21")},
                    {QStringLiteral("elapsedTime"), QStringLiteral("00:00:12")},
                    {QStringLiteral("runMode"), QStringLiteral("LAPS")}});
    ++sequence;

    // 1,000 calls as the screen makes them, the disk busy with the earlier ones meanwhile.
    std::vector<qint64> ns;
    ns.reserve(1000);
    QElapsedTimer timer;
    const auto lamp = [&record](LampEvent::Kind kind, int red = 0, qint64 holdMs = -1) {
        LampEvent event;
        event.kind = kind;
        event.red = red;
        event.holdMs = holdMs;
        event.origin = ActionOrigin::Key;
        record.recordLampEvent(event);
    };
    for (int i = 0; i < 1000; ++i) {
        timer.start();
        switch (i % 4) {
        case 0: lamp(LampEvent::RollingStart); break;
        case 1: lamp(LampEvent::LightsOut, 0, 1500); break;
        case 2: lamp(LampEvent::YellowOn); break;
        default: record.recordText(QStringLiteral("Pit lane closed"), ActionOrigin::Key); break;
        }
        ns.push_back(timer.nsecsElapsed());
        ++sequence;
        // Let the worker's signals through, as the screen's event loop would.
        QCoreApplication::processEvents();
    }
    std::sort(ns.begin(), ns.end());
    out << "record() on the calling thread over 1000 calls: median " << ns[500] / 1000.0 << " us, p99 "
        << ns[989] / 1000.0 << " us, max " << ns.back() / 1000.0 << " us" << Qt::endl;

    // The same loop timing a call that does nothing: what the machine's scheduler adds.
    std::vector<qint64> idle;
    idle.reserve(1000);
    int sink = 0;
    for (int i = 0; i < 1000; ++i) {
        timer.start();
        sink += QStringLiteral("Pit lane closed").size();
        idle.push_back(timer.nsecsElapsed());
        QCoreApplication::processEvents();
    }
    std::sort(idle.begin(), idle.end());
    out << "  an empty call in the same loop: p99 " << idle[989] / 1000.0 << " us, max "
        << idle.back() / 1000.0 << " us" << (sink ? "" : " ") << Qt::endl;
    QElapsedTimer drain;
    drain.start();
    waitCommitted(record, sequence, committed);
    out << "  all on disk " << drain.elapsed() << " ms after the last call" << Qt::endl;

    QElapsedTimer starts;
    starts.start();
    for (int i = 0; i < 10000; ++i) {
        lamp(LampEvent::StandingStart);
        for (int red = 1; red <= 4; ++red)
            lamp(LampEvent::RedLit, red);
        lamp(LampEvent::LightsOut, 0, 1500);
        sequence += 6;
        if (i % 100 == 0)
            QCoreApplication::processEvents();
    }
    const qint64 recordMs = starts.elapsed();
    waitCommitted(record, sequence, committed);
    out << "10000 standing starts (60000 rows): recorded in " << recordMs << " ms, on disk after "
        << starts.elapsed() << " ms" << Qt::endl;
    record.store().runRetention(QDate::currentDate());
    out << "  file " << fileBytes(record.databasePath()) / 1024 << " KiB, rows " << record.store().usedBytes() / 1024
        << " KiB, " << record.store().usedBytes() / 60000 << " bytes a row; " << record.databasePath() << Qt::endl;
    return 0;
}
