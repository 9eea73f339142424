// Records text actions "action 1", "action 2", ... in bursts of ten for as long as it runs, and
// prints "recorded N" once action N is committed; tst_recordstore kills it in the middle.
#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

#include "RaceRecord.h"

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: record-burst FOLDER\n");
        return 2;
    }
    RaceRecord record(args.at(1), RecordStore::defaultMaxBytes, RecordClock::system());
    qint64 printed = 0;
    QObject::connect(&record, &RaceRecord::committed, [&printed](qint64 sequence) {
        while (printed < sequence)
            std::printf("recorded %lld\n", static_cast<long long>(++printed));
        std::fflush(stdout);
    });
    qint64 next = 0;
    QTimer burst;
    QObject::connect(&burst, &QTimer::timeout, [&] {
        for (int i = 0; i < 10; ++i)
            record.recordText(QStringLiteral("action %1").arg(++next), ActionOrigin::Screen);
    });
    burst.start(0);
    return app.exec();
}
