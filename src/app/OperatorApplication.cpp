#include "OperatorApplication.h"

#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QSaveFile>
#include <QSGRendererInterface>
#include <QStandardPaths>
#include <QTimer>

#include <memory>
#include <optional>

#include "AppSocketInterface.h"
#include "ControlSocketInterface.h"
#include "FlagYellow.h"
#include "GantryConfirmation.h"
#include "GantryReporter.h"
#include "LampRecorder.h"
#include "LinkKey.h"
#include "LumetraController.h"
#include "OrbitsSource.h"
#include "PanelSender.h"
#include "PhoneRemote.h"
#include "ProgramLock.h"
#include "Program.h"
#include "PushButtons.h"
#include "QuitOnSignal.h"
#include "RaceRecord.h"
#include "ScoreboardStyle.h"
#include "ScreenLanguage.h"
#include "ServiceNotifier.h"
#include "StripModel.h"

// The start-up's steps, for tests that act at a known point: QT_LOGGING_RULES="lumetra.startup.debug=true"
Q_LOGGING_CATEGORY(lcStartup, "lumetra.startup", QtWarningMsg)

namespace {

constexpr int portKnownWaitMs = 3000;

// Says on the screen and in the log why the program does not start, and waits until the window
// is closed, a key or click, or a stop; then ends with 1.
int refuseToStart(QGuiApplication &app, QuitOnSignal &quitOnSignal, const OperatorConfig &config,
                  const QString &screenText, const QString &logText)
{
    qCritical().noquote() << logText;
    QQmlApplicationEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("refusal"), screenText);
    engine.loadData(QByteArrayLiteral(
        "import QtQuick 2.15\n"
        "import QtQuick.Window 2.15\n"
        "Window {\n"
        "    visible: true; visibility: Window.FullScreen; color: \"black\"; width: 800; height: 480\n"
        "    Text { objectName: \"refusal\"; anchors.fill: parent; anchors.margins: 40; color: \"white\"\n"
        "           font.pixelSize: 32; wrapMode: Text.Wrap; textFormat: Text.PlainText\n"
        "           horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter\n"
        "           text: refusal; focus: true; Keys.onPressed: Qt.quit() }\n"
        "    MouseArea { anchors.fill: parent; onClicked: Qt.quit() }\n"
        "}\n"));
    QObject::connect(&engine, &QQmlApplicationEngine::quit, &app, &QCoreApplication::quit);
    if (config.quitAfterMs >= 0)
        QTimer::singleShot(config.quitAfterMs, &app, [] { QCoreApplication::exit(0); });
    quitOnSignal.exec(app);
    quitOnSignal.stopWatching();
    return 1;
}

} // namespace

int runOperator(int &argc, char **argv, const OperatorConfig &config)
{
    // First of all: a service stop during start-up must still end the program in order.
    std::optional<QuitOnSignal> quitOnSignal(std::in_place);
    qCDebug(lcStartup, "stop signals caught");
    ServiceNotifier::catchFatalStart();
    // Diagnostics to standard error, where the journal of a service picks them up.
    if (!qEnvironmentVariableIsSet("QT_FORCE_STDERR_LOGGING"))
        qputenv("QT_FORCE_STDERR_LOGGING", "1");

    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    // The software scene graph unless the user names one (set, even empty, the variable wins):
    // the strip and the panel are a few flat items, and OpenGL without a GPU (llvmpipe) costs
    // a large share of a core for a moving text, and aborts offscreen.
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND") && !qEnvironmentVariableIsSet("QMLSCENE_DEVICE"))
        QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    std::optional<QGuiApplication> app(std::in_place, argc, argv);
    quitOnSignal->watch();
    QCoreApplication::setOrganizationName(QStringLiteral("Orvenna"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("orvenna.example"));
    // The settings file is named after the program's role, not its executable: a renamed or
    // test-host executable reads and writes the same file.
    QCoreApplication::setApplicationName(config.role == ProgramRole::Unit ? QStringLiteral("lumetra-unit")
                                                                          : QStringLiteral("lumetra-operator"));
    QCursor::setPos(-50, -50);

    // Before any document loads: its texts are translated as they are made.
    ScreenLanguage language;
    language.install(ScreenLanguage::chosen());

    // A second operator program on the same data folder or the same link ports would record
    // and send beside the first: it says why on the screen and in the log, and does not start.
    std::optional<ProgramLock> programLock;
    if (config.role == ProgramRole::Operator) {
        programLock.emplace(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
        if (!programLock->held()) {
            return refuseToStart(*app, *quitOnSignal, config,
                                 QCoreApplication::translate("OperatorApplication",
                                                             "Программа оператора уже запущена: %1. "
                                                             "Вторая не запускается.")
                                     .arg(programLock->holder()),
                                 QStringLiteral("Another operator program runs on this data folder: %1. "
                                                "This one does not start.")
                                     .arg(programLock->holder()));
        }
    }

    // Every object the screen reads exists before the engine and goes after it, so that no
    // binding runs against a half-destroyed object.
    ScoreboardStyle style;
    Program program;
    Program::registerTypes(&program, &style);
    // The race record, on both ends of the link: the unit keeps its own of what it was told.
    std::optional<RaceRecord> raceRecord;
    if (config.raceRecord) {
        raceRecord.emplace();
        program.setRaceRecord(&*raceRecord);
    }
    std::optional<AppSocketInterface> appSocket;
    std::optional<OrbitsSource> orbitsSource;
    std::optional<ControlSocketInterface> controlSocket;
    const LinkKey::Loaded linkKey = LinkKey::load();
    const LinkMessages::UnitRole unitRole = config.role == ProgramRole::Unit
                                                ? ControlSocket::roleFromSetting(config.unitRole)
                                                : LinkMessages::UnitRole::Gantry;
    const bool panelUnit = unitRole == LinkMessages::UnitRole::Panel;
    if (linkKey.key.isEmpty())
        qWarning("The link runs without a key: any host on the network can speak for the other end");
    if (config.role == ProgramRole::Operator) {
        appSocket.emplace(config.ports, linkKey.key);
        if (!linkKey.error.isEmpty())
            appSocket->keyRefused();
        // The link's worker binds its port: a port that another operator program holds is
        // known within moments.
        if (!appSocket->portKnown()) {
            QEventLoop wait;
            QObject::connect(&*appSocket, &LinkFacade::portKnownChanged, &wait, &QEventLoop::quit);
            QTimer::singleShot(portKnownWaitMs, &wait, &QEventLoop::quit);
            wait.exec();
        }
        if (appSocket->busyPort() != 0) {
            const int port = appSocket->busyPort();
            appSocket.reset();
            raceRecord.reset();
            return refuseToStart(*app, *quitOnSignal, config,
                                 QCoreApplication::translate("OperatorApplication",
                                                             "Порт связи %1 занят: возможно, уже запущена "
                                                             "другая программа оператора. Эта не запускается.")
                                     .arg(port),
                                 QStringLiteral("The link's port %1 is taken, perhaps by another operator "
                                                "program. This one does not start.")
                                     .arg(port));
        }
        program.setAppSocket(&*appSocket);
        orbitsSource.emplace();
        program.setOrbitsSource(&*orbitsSource);
        if (raceRecord) {
            QObject::connect(&*orbitsSource, &OrbitsSource::runDataUpdated, &*raceRecord, &RaceRecord::setFeed);
            QObject::connect(&*orbitsSource, &OrbitsSource::runAnnounced, &*raceRecord,
                             &RaceRecord::recordRunStart);
            QObject::connect(&*orbitsSource, &OrbitsSource::feedReset, &*raceRecord,
                             &RaceRecord::recordFeedReset);
            QObject::connect(&*appSocket, &AppLink::lumetraStateChanged, &*raceRecord,
                             [record = &*raceRecord](const QJsonObject &state) {
                                 record->setUnitConnected(state.value(QLatin1String("connected")).toBool());
                             });
            raceRecord->setUnitConnected(appSocket->lumetraState().value(QLatin1String("connected")).toBool());
        }
    } else {
        controlSocket.emplace(config.ports, true, linkKey.key, Clock::system(), nullptr,
                              ControlSocket::typeFromSetting(config.unitType), unitRole);
        program.setControlSocket(&*controlSocket);
    }
    std::optional<LumetraController> lights(std::in_place);
    program.setLightsController(&*lights);
    // What the strip shows; the operator's own texts on it go to the record.
    std::optional<StripModel> strip(std::in_place, &*lights);
    program.setStrip(&*strip);
    if (controlSocket && controlSocket->simple()) {
        strip->setSimpleUnit(true);
        QObject::connect(&*controlSocket, &ControlSocketInterface::panelFrame, &*strip, &StripModel::showPicture);
    }
    // The operator: whether the gantry confirms the strip. The unit: its reports of what it shows.
    std::optional<GantryConfirmation> gantry;
    std::optional<GantryReporter> reporter;
    if (appSocket) {
        gantry.emplace(&*strip, Clock::system());
        program.setGantry(&*gantry);
    } else {
        reporter.emplace(&*lights, &*strip, Clock::system());
        reporter->setPanelRole(panelUnit);
        ControlSocketInterface *link = &*controlSocket;
        QObject::connect(&*reporter, &GantryReporter::report, link, &ControlSocketInterface::sendReport);
        QObject::connect(link, &ControlSocketInterface::panelPassed, &*reporter, &GantryReporter::setPanel);
        // Reported as soon as the call has run, not a turn of the event loop later.
        QObject::connect(link, &LinkFacade::callRan, &*reporter, &GantryReporter::callRun);
        QObject::connect(link, &ControlSocketInterface::framePassed, &*reporter, &GantryReporter::setPanelTook);
        // A frame is reported once shown, as a call once run.
        QObject::connect(link, &ControlSocketInterface::panelFrame, &*reporter, &GantryReporter::callRun);
    }
    if (raceRecord)
        QObject::connect(&*strip, &StripModel::operatorText, &*raceRecord, qOverload<const QString &, const ActionOrigin &>(&RaceRecord::recordText));
    // Before the lamp test begins, so that the record has it too.
    std::optional<LampRecorder> lampRecorder;
    if (raceRecord)
        lampRecorder.emplace(&*lights, &*raceRecord);
    // After the lamp row is queued: the unit's confirmation of it becomes its gantry_ms.
    if (gantry && raceRecord) {
        RaceRecord *record = &*raceRecord;
        GantryConfirmation *confirmation = &*gantry;
        QObject::connect(&*lights, &LumetraController::lampEvent, confirmation,
                         [record, confirmation] { confirmation->awaitConfirmation(record->lastSequence()); });
        QObject::connect(confirmation, &GantryConfirmation::actionConfirmed, record, &RaceRecord::recordGantryMs);
    }
    // After the record's own connection to the feed: a flag's row comes before the yellow it
    // switches.
    std::optional<FlagYellow> flagYellow;
    if (orbitsSource) {
        flagYellow.emplace(&*lights, &*orbitsSource, Clock::system());
        program.setFlagYellow(&*flagYellow);
    }
    // A panel shows no lamps, its own test's neither.
    if (!panelUnit)
        lights->startLampTest();
    std::optional<PushButtons> pushButtons(std::in_place, config.gpio);
    program.setPushButtons(&*pushButtons);
    // The phone page, on the operator program only; its presses carry the phone's session.
    std::optional<PhoneRemote> phoneRemote;
    if (config.role == ProgramRole::Operator && raceRecord) {
        phoneRemote.emplace(&*lights, &*raceRecord, &*appSocket, &*orbitsSource);
        if (!config.phonePairingFile.isEmpty()) {
            PhoneRemote *remote = &*phoneRemote;
            const QString file = config.phonePairingFile;
            QObject::connect(remote, &PhoneRemote::pairingChanged, remote, [remote, file] {
                QSaveFile out(file);
                if (out.open(QIODevice::WriteOnly)
                    && out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
                    out.write(remote->pairingUrl().toUtf8() + '\n');
                    out.commit();
                }
            });
        }
        if (config.phonePort != 0)
            phoneRemote->serveOn(QHostAddress::LocalHost, quint16(qMax(0, config.phonePort)));
        program.setPhoneRemote(&*phoneRemote);
        // The phones' picture of the strip gets its text.
        QObject::connect(&*strip, &StripModel::shown, &*phoneRemote,
                         [&strip, &phoneRemote] { phoneRemote->setShownText(strip->text()); });
        // And what the gantry confirms of it, as the screen says it.
        if (gantry) {
            GantryConfirmation *confirmation = &*gantry;
            PhoneRemote *remote = &*phoneRemote;
            const auto follow = [confirmation, remote] {
                remote->setGantry(confirmation->text(), confirmation->warning(),
                                  confirmation->state() == GantryConfirmation::State::Confirmed);
            };
            QObject::connect(confirmation, &GantryConfirmation::stateChanged, remote, follow);
            follow();
        }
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
    if (reporter) {
        QObject::connect(sender.get(), &PanelSender::runningChanged, &*reporter, &GantryReporter::setSenderRunning);
        reporter->setSenderRunning(sender->running());
    }
    sender->start(config.senderProgram);

    // systemd's READY, status and watchdog (nothing outside systemd).
    ServiceNotifier notifier(appSocket ? static_cast<LinkFacade *>(&*appSocket) : &*controlSocket, &*pushButtons,
                             sender.get());
    notifier.started();

    if (config.quitAfterMs >= 0)
        QTimer::singleShot(config.quitAfterMs, &*app, [] { QCoreApplication::exit(0); });

    const int result = quitOnSignal->exec(*app);
    notifier.stopping();
    // Another signal from here on must not end the program half-way through its shut-down.
    quitOnSignal->stopWatching();

    // The sender goes first, then the screen, then what it read, in reverse order.
    sender->stop();
    sender.reset();
    engine.reset();
    phoneRemote.reset();
    reporter.reset();
    gantry.reset();
    flagYellow.reset();
    strip.reset();
    lampRecorder.reset();
    pushButtons.reset();
    lights.reset();
    controlSocket.reset();
    orbitsSource.reset();
    appSocket.reset();
    // Commits what is still queued before its thread ends.
    raceRecord.reset();
    app.reset();
    quitOnSignal.reset();
    return result;
}
