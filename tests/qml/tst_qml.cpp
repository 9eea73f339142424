#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include "FakeOrbitsSource.h"
#include "LumetraController.h"
#include "PushButtons.h"
#include "QmlTestHelper.h"
#include "RecordingSocket.h"
#include "ScoreboardStyle.h"

// Publishes what the screen expects: a real lights controller and push-buttons (on a board
// without GPIO), a recording stand-in for the app link, and the test helper.
class Setup : public QObject
{
    Q_OBJECT

public slots:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        registerScoreboardStyle();
        // The panel in the program's font, so that the layout tests see what the operator sees.
        useScreenFont();
        // The stored settings live under the program's organisation, as in the programs.
        QCoreApplication::setOrganizationName(QStringLiteral("Orvenna"));
        GpioPlatform platform;
        platform.releaseFile = m_dir.filePath(QStringLiteral("armbian-release"));
        platform.gpioTool = m_dir.filePath(QStringLiteral("gpio"));
        platform.sysfsRoot = m_dir.filePath(QStringLiteral("sys/class/gpio"));
        platform.devRoot = m_dir.filePath(QStringLiteral("dev"));
        QQmlContext *root = engine->rootContext();
        root->setContextProperty(QStringLiteral("lightsController"), new LumetraController(engine));
        root->setContextProperty(QStringLiteral("pushButtons"), new PushButtons(platform, engine));
        auto *appSocket = new RecordingSocket(engine);
        root->setContextProperty(QStringLiteral("appSocket"), appSocket);
        root->setContextProperty(QStringLiteral("recordedAppSocket"), appSocket);
        root->setContextProperty(QStringLiteral("recordedControlSocket"), new RecordingSocket(engine));
        root->setContextProperty(QStringLiteral("testHelper"), new QmlTestHelper(engine, engine));
        root->setContextProperty(QStringLiteral("orbitsSource"), new FakeOrbitsSource(engine));
    }

private:
    QTemporaryDir m_dir;
};

QUICK_TEST_MAIN_WITH_SETUP(lumetra_qml, Setup)
#include "tst_qml.moc"
