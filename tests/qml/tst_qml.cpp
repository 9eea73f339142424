#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <memory>

#include "FakeOrbitsSource.h"
#include "FlagYellow.h"
#include "LumetraController.h"
#include "ManualClock.h"
#include "PhoneRemote.h"
#include "Program.h"
#include "PushButtons.h"
#include "LampRecorder.h"
#include "QmlTestHelper.h"
#include "RaceRecord.h"
#include "RecordingSocket.h"
#include "ScoreboardStyle.h"
#include "ScreenLanguage.h"
#include "StripModel.h"

// Publishes what the screen expects: a real lights controller and push-buttons (on a board
// without GPIO), a recording stand-in for the app link, a stand-in timing feed; and, for the
// tests themselves, the same objects, a recording control link, the race record and the test
// helper as context properties.
class Setup : public QObject
{
    Q_OBJECT

public slots:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        // The stored settings live under the program's organisation, as in the programs.
        QCoreApplication::setOrganizationName(QStringLiteral("Orvenna"));
        // One set of objects for every test file's engine; they outlive the engines.
        if (!m_program) {
            // The panel in the program's font, so that the layout tests see what the operator sees.
            m_style = std::make_unique<ScoreboardStyle>();
            m_program = std::make_unique<Program>();
            Program::registerTypes(m_program.get(), m_style.get());
            GpioPlatform platform;
            platform.releaseFile = m_dir.filePath(QStringLiteral("armbian-release"));
            platform.gpioTool = m_dir.filePath(QStringLiteral("gpio"));
            platform.sysfsRoot = m_dir.filePath(QStringLiteral("sys/class/gpio"));
            platform.devRoot = m_dir.filePath(QStringLiteral("dev"));
            m_lights = std::make_unique<LumetraController>();
            m_program->setLightsController(m_lights.get());
            m_strip = std::make_unique<StripModel>(m_lights.get(), m_stripClock);
            m_program->setStrip(m_strip.get());
            m_pushButtons = std::make_unique<PushButtons>(platform);
            m_program->setPushButtons(m_pushButtons.get());
            m_record = std::make_unique<RaceRecord>(m_dir.filePath(QStringLiteral("record")),
                                                    RecordStore::defaultMaxBytes, RecordClock::system());
            m_lampRecorder = std::make_unique<LampRecorder>(m_lights.get(), m_record.get());
            m_lights->startLampTest();
            m_program->setRaceRecord(m_record.get());
            connect(m_strip.get(), &StripModel::operatorText, m_record.get(), qOverload<const QString &, const ActionOrigin &>(&RaceRecord::recordText));
            m_program->setAppSocket(&m_appSocket);
            m_program->setOrbitsSource(&m_orbitsSource);
            // The yellow following the stand-in feed's flag, its heartbeats live at the clock's 0.
            m_flagYellow = std::make_unique<FlagYellow>(m_lights.get(), &m_orbitsSource, m_flagClock);
            m_program->setFlagYellow(m_flagYellow.get());
            // A phone remote, off, that a test publishes while it needs it.
            m_phone = std::make_unique<PhoneRemote>(m_lights.get(), m_record.get(), &m_appSocket, &m_orbitsSource);
            connect(m_strip.get(), &StripModel::shown, m_phone.get(),
                    [this] { m_phone->setShownText(m_strip->text()); });
        }
        QQmlContext *root = engine->rootContext();
        root->setContextProperty(QStringLiteral("lightsController"), m_lights.get());
        root->setContextProperty(QStringLiteral("pushButtons"), m_pushButtons.get());
        root->setContextProperty(QStringLiteral("recordedAppSocket"), &m_appSocket);
        root->setContextProperty(QStringLiteral("recordedControlSocket"), &m_controlSocket);
        root->setContextProperty(QStringLiteral("testHelper"), new QmlTestHelper(engine, &m_language, m_program.get(), &m_stripClock, engine));
        root->setContextProperty(QStringLiteral("orbitsSource"), &m_orbitsSource);
        root->setContextProperty(QStringLiteral("raceRecord"), m_record.get());
        root->setContextProperty(QStringLiteral("phoneRemote"), m_phone.get());
    }

private:
    QTemporaryDir m_dir;
    ScreenLanguage m_language;
    RecordingSocket m_appSocket;
    RecordingSocket m_controlSocket;
    FakeOrbitsSource m_orbitsSource;
    ManualClock m_stripClock;
    std::unique_ptr<LumetraController> m_lights;
    std::unique_ptr<StripModel> m_strip;
    std::unique_ptr<PushButtons> m_pushButtons;
    std::unique_ptr<RaceRecord> m_record;
    std::unique_ptr<LampRecorder> m_lampRecorder;
    std::unique_ptr<PhoneRemote> m_phone;
    ManualClock m_flagClock;
    std::unique_ptr<FlagYellow> m_flagYellow;
    std::unique_ptr<ScoreboardStyle> m_style;
    std::unique_ptr<Program> m_program;
};

QUICK_TEST_MAIN_WITH_SETUP(lumetra_qml, Setup)
#include "tst_qml.moc"
