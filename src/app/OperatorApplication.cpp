#include "OperatorApplication.h"

#include <QCursor>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QTimer>

#include <memory>
#include <optional>

#include "AppSocketInterface.h"
#include "ControlSocketInterface.h"
#include "LampRecorder.h"
#include "LumetraController.h"
#include "OrbitsSource.h"
#include "PanelSender.h"
#include "PhoneRemote.h"
#include "Program.h"
#include "PushButtons.h"
#include "QuitOnSignal.h"
#include "RaceRecord.h"
#include "ScoreboardStyle.h"

int runOperator(int &argc, char **argv, const OperatorConfig &config)
{
    // First of all: a service stop during start-up must still end the program in order.
    std::optional<QuitOnSignal> quitOnSignal(std::in_place);
    // Diagnostics to standard error, where the journal of a service picks them up.
    if (!qEnvironmentVariableIsSet("QT_FORCE_STDERR_LOGGING"))
        qputenv("QT_FORCE_STDERR_LOGGING", "1");

    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    std::optional<QGuiApplication> app(std::in_place, argc, argv);
    quitOnSignal->watch();
    QCoreApplication::setOrganizationName(QStringLiteral("Orvenna"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("orvenna.example"));
    QCursor::setPos(-50, -50);

    // Every object the screen reads exists before the engine and goes after it, so that no
    // binding runs against a half-destroyed object.
    ScoreboardStyle style;
    Program program;
    Program::registerTypes(&program, &style);
    // The race record, on both ends of the link: the unit keeps its own of what it was told.
    std::optional<RaceRecord> raceRecord(std::in_place);
    if (config.role == ProgramRole::Unit)
        raceRecord->setDefaultSource(QStringLiteral("link"));
    program.setRaceRecord(&*raceRecord);
    std::optional<AppSocketInterface> appSocket;
    std::optional<OrbitsSource> orbitsSource;
    std::optional<ControlSocketInterface> controlSocket;
    if (config.role == ProgramRole::Operator) {
        appSocket.emplace(config.ports);
        program.setAppSocket(&*appSocket);
        orbitsSource.emplace();
        program.setOrbitsSource(&*orbitsSource);
        QObject::connect(&*orbitsSource, &OrbitsSource::runDataUpdated, &*raceRecord, &RaceRecord::setFeed);
        QObject::connect(&*orbitsSource, &OrbitsSource::runAnnounced, &*raceRecord,
                         &RaceRecord::recordRunStart);
    } else {
        controlSocket.emplace(config.ports, true);
        program.setControlSocket(&*controlSocket);
    }
    std::optional<LumetraController> lights(std::in_place);
    program.setLightsController(&*lights);
    // Right after the controller, which has begun its lamp test.
    std::optional<LampRecorder> lampRecorder(std::in_place, &*lights, &*raceRecord);
    std::optional<PushButtons> pushButtons(std::in_place, config.gpio);
    program.setPushButtons(&*pushButtons);
    QObject::connect(&*pushButtons, &PushButtons::buttonPressed, &*raceRecord,
                     [&raceRecord] { raceRecord->noteSource(QStringLiteral("push-button")); });
    // The phone page, on the operator program only; it notes its presses' source itself.
    std::optional<PhoneRemote> phoneRemote;
    if (config.role == ProgramRole::Operator) {
        phoneRemote.emplace(&*lights, &*raceRecord, &*appSocket, &*orbitsSource);
        if (config.phonePort != 0)
            phoneRemote->serveOn(QHostAddress::LocalHost, quint16(qMax(0, config.phonePort)));
        program.setPhoneRemote(&*phoneRemote);
    }

    std::optional<QQmlApplicationEngine> engine(std::in_place);
    const QUrl url = config.mainDocument;
    QObject::connect(
        &*engine, &QQmlApplicationEngine::objectCreated, &*app,
        [url](QObject *obj, const QUrl &objUrl) {
            if (!obj && url == objUrl)
                QCoreApplication::exit(-1);
        },
        Qt::QueuedConnection);
    engine->load(url);

    auto sender = std::make_unique<PanelSender>();
    sender->start(config.senderProgram);

    if (config.quitAfterMs >= 0)
        QTimer::singleShot(config.quitAfterMs, &*app, [] { QCoreApplication::exit(0); });

    const int result = app->exec();
    quitOnSignal.reset();

    // The sender goes first, then the screen, then what it read, in reverse order.
    sender->stop();
    sender.reset();
    engine.reset();
    phoneRemote.reset();
    lampRecorder.reset();
    pushButtons.reset();
    lights.reset();
    controlSocket.reset();
    orbitsSource.reset();
    appSocket.reset();
    // Commits what is still queued before its thread ends.
    raceRecord.reset();
    app.reset();
    return result;
}
