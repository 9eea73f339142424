#include "OperatorApplication.h"

#include <QCursor>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QTimer>

#include <memory>
#include <optional>

#include "AppSocketInterface.h"
#include "ControlSocketInterface.h"
#include "LinkKey.h"
#include "LumetraController.h"
#include "OrbitsSource.h"
#include "PanelSender.h"
#include "Program.h"
#include "QuitOnSignal.h"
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
    std::optional<AppSocketInterface> appSocket;
    std::optional<OrbitsSource> orbitsSource;
    std::optional<ControlSocketInterface> controlSocket;
    const QByteArray linkKey = LinkKey::load();
    if (linkKey.isEmpty())
        qWarning("The link runs without a key: any host on the network can speak for the other end");
    if (config.role == ProgramRole::Operator) {
        appSocket.emplace(config.ports, linkKey);
        program.setAppSocket(&*appSocket);
        orbitsSource.emplace();
        program.setOrbitsSource(&*orbitsSource);
    } else {
        controlSocket.emplace(config.ports, true, linkKey);
        program.setControlSocket(&*controlSocket);
    }
    std::optional<LumetraController> lights(std::in_place, config.gpio);
    program.setLightsController(&*lights);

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
    lights.reset();
    controlSocket.reset();
    orbitsSource.reset();
    appSocket.reset();
    app.reset();
    return result;
}
