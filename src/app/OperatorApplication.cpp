#include "OperatorApplication.h"

#include <QCursor>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QTimer>

#include <memory>
#include <optional>

#include "AppSocketInterface.h"
#include "ControlSocketInterface.h"
#include "LumetraController.h"
#include "OrbitsSource.h"
#include "PanelSender.h"
#include "PushButtons.h"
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

    useScreenFont();

    std::optional<QQmlApplicationEngine> engine(std::in_place);
    registerScoreboardStyle();
    QQmlContext *context = engine->rootContext();

    const QUrl url = config.mainDocument;
    QObject::connect(
        &*engine, &QQmlApplicationEngine::objectCreated, &*app,
        [url](QObject *obj, const QUrl &objUrl) {
            if (!obj && url == objUrl)
                QCoreApplication::exit(-1);
        },
        Qt::QueuedConnection);

    // Each object is published as soon as it exists, all before the screen is loaded.
    std::optional<AppSocketInterface> appSocket;
    std::optional<OrbitsSource> orbitsSource;
    std::optional<ControlSocketInterface> controlSocket;
    if (config.role == ProgramRole::Operator) {
        appSocket.emplace(config.ports);
        context->setContextProperty(QStringLiteral("appSocket"), &*appSocket);
        orbitsSource.emplace();
        context->setContextProperty(QStringLiteral("orbitsSource"), &*orbitsSource);
    } else {
        controlSocket.emplace(config.ports, true);
        context->setContextProperty(QStringLiteral("controlSocket"), &*controlSocket);
    }
    std::optional<LumetraController> lights(std::in_place);
    context->setContextProperty(QStringLiteral("lightsController"), &*lights);
    std::optional<PushButtons> pushButtons(std::in_place, config.gpio);
    context->setContextProperty(QStringLiteral("pushButtons"), &*pushButtons);

    engine->load(url);

    auto sender = std::make_unique<PanelSender>();
    sender->start(config.senderProgram);

    if (config.quitAfterMs >= 0)
        QTimer::singleShot(config.quitAfterMs, &*app, [] { QCoreApplication::exit(0); });

    const int result = app->exec();
    quitOnSignal.reset();

    // The sender goes first, before any native object; then the rest in reverse order.
    sender->stop();
    sender.reset();
    pushButtons.reset();
    lights.reset();
    controlSocket.reset();
    orbitsSource.reset();
    appSocket.reset();
    engine.reset();
    app.reset();
    return result;
}
