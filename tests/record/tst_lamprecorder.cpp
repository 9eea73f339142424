#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "LampRecorder.h"
#include "LumetraController.h"
#include "RaceRecord.h"

namespace {

// Long enough for an emulated or loaded machine; the lamps' own times are not checked here.
constexpr int stateTimeout = 20000;

int redsLit(const LumetraController &lights)
{
    const QJsonObject state = lights.getState();
    int lit = 0;
    for (const char *key : {"red0Light", "red1Light", "red2Light", "red3Light"})
        lit += state.value(QLatin1String(key)).toBool() ? 1 : 0;
    return lit;
}

} // namespace

// The lamps recorded from what the controller does, whoever made it act.
class TestLampRecorder : public QObject
{
    Q_OBJECT

private slots:
    void everyLampActionIsARow();
};

void TestLampRecorder::everyLampActionIsARow()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    RaceRecord record(dir.path(), RecordStore::defaultMaxBytes, RecordClock::system());
    LumetraController lights;
    LampRecorder recorder(&lights, &record);

    // The lamp test: its lamps are not the operator's.
    QTRY_VERIFY_WITH_TIMEOUT(!lights.getState().value(QLatin1String("yellowActive")).toBool(), stateTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(redsLit(lights), 0, stateTimeout);
    QCoreApplication::processEvents();

    // A push-button press reaches the lamps through the screen; the program notes its source.
    record.noteSource(QStringLiteral("push-button"));
    lights.doRollingStart();
    QCoreApplication::processEvents();
    QTRY_VERIFY_WITH_TIMEOUT(record.holding(), stateTimeout);
    lights.resetReds();
    QTRY_VERIFY_WITH_TIMEOUT(!record.holding(), stateTimeout);

    record.noteSource(QStringLiteral("key"));
    lights.toggleYellow();
    QCoreApplication::processEvents();
    lights.toggleYellow();
    QCoreApplication::processEvents();

    lights.doStandingStart();
    QTRY_VERIFY_WITH_TIMEOUT(record.holding(), stateTimeout);
    QCOMPARE(redsLit(lights), 4);
    lights.resetReds();
    QTRY_VERIFY_WITH_TIMEOUT(!record.holding(), stateTimeout);

    QStringList rows;
    for (const RecordRow &row : record.store().rowsOfDay(QDate::currentDate()))
        rows << QStringList{row.kind, row.detail, row.source}.join(QLatin1Char('|'));
    QCOMPARE(rows, (QStringList{
                       "lamp_test||start-up",
                       "rolling_start||push-button",
                       "start|rolling|screen",
                       "yellow_on||key",
                       "yellow_off||screen",
                       "standing_start||screen",
                       "red|1|screen",
                       "red|2|screen",
                       "red|3|screen",
                       "red|4|screen",
                       "start|standing|screen",
                   }));
}

QTEST_GUILESS_MAIN(TestLampRecorder)
#include "tst_lamprecorder.moc"
