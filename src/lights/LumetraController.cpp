#include "LumetraController.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QProcess>

// Every published lights state, for tracing an installation: QT_LOGGING_RULES="lumetra.lights.debug=true"
Q_LOGGING_CATEGORY(lcLights, "lumetra.lights", QtWarningMsg)

namespace {

constexpr int shellWaitMs = 30000;
constexpr int pollIntervalMs = 20;
constexpr const char *knownBoard = "orangepi-r1plus-lts";

constexpr std::array<const char *, 4> defaultPins{"2", "3", "4", "15"};
constexpr std::array<const char *, 4> boardPins{"89", "102", "88", "100"};

// Paths go into `sh -c` scripts; quote only what the shell would split or expand, so that the
// real paths give the scripts exactly as the board expects them.
QString shellPath(const QString &path)
{
    static const QString safe = QStringLiteral("/._-+:,@%");
    for (const QChar c : path) {
        if (!c.isLetterOrNumber() && !safe.contains(c)) {
            QString quoted = path;
            quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
            return QLatin1Char('\'') + quoted + QLatin1Char('\'');
        }
    }
    return path;
}

} // namespace

LumetraController::LumetraController(QObject *parent)
    : LumetraController(GpioPlatform{}, parent)
{
}

LumetraController::LumetraController(const GpioPlatform &platform, QObject *parent)
    : QObject(parent)
    , m_platform(platform)
    , m_buttons{{{"reset", {}, {}, {}}, {"signal", {}, {}, {}}, {"standingStart", {}, {}, {}},
                 {"rollingStart", {}, {}, {}}}}
{
    setPins(defaultPins);

    connect(&m_yellowTimer, &QTimer::timeout, this, &LumetraController::yellowTimerTimeout);
    connect(&m_redTimer, &QTimer::timeout, this, &LumetraController::redTimerTimeout);

    // Lamp test: all reds and the blinking yellow for five seconds, then dark.
    m_redTimer.setSingleShot(true);
    m_redTimer.setTimerType(Qt::PreciseTimer); // a gantry lamp must never come on early
    m_step = LampStep::LampTestOn;
    m_redTimer.start(500);
    m_yellowTimer.start(500);

    setUpButtons();
}

LumetraController::~LumetraController()
{
    m_yellowTimer.stop();
    m_redTimer.stop();
    m_buttonPollTimer.stop();
    for (PushButton &button : m_buttons)
        button.valueFile.close();
}

QJsonObject LumetraController::getState() const
{
    QJsonObject json;
    json.insert(QStringLiteral("yellowLight"), m_yellow);
    json.insert(QStringLiteral("red0Light"), m_red[0]);
    json.insert(QStringLiteral("red1Light"), m_red[1]);
    json.insert(QStringLiteral("red2Light"), m_red[2]);
    json.insert(QStringLiteral("red3Light"), m_red[3]);
    json.insert(QStringLiteral("yellowActive"), m_yellowTimer.isActive());
    return json;
}

QString LumetraController::getCurrentTime()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss"));
}

QStringList LumetraController::pinNumbers() const
{
    QStringList pins;
    for (const PushButton &button : m_buttons)
        pins << button.pin;
    return pins;
}

void LumetraController::publish()
{
    const QJsonObject state = getState();
    qCDebug(lcLights).noquote() << "lights" << QJsonDocument(state).toJson(QJsonDocument::Compact);
    emit lightsControllerStateChanged(state);
}

void LumetraController::setReds(bool r0, bool r1, bool r2, bool r3)
{
    m_red = {r0, r1, r2, r3};
}

void LumetraController::yellowTimerTimeout()
{
    m_yellow = !m_yellow;
    publish();
}

void LumetraController::redTimerTimeout()
{
    switch (m_step) {
    case LampStep::FirstRed:
        setReds(true, false, false, false);
        m_step = LampStep::SecondRed;
        m_redTimer.start(1000);
        break;
    case LampStep::SecondRed:
        setReds(true, true, false, false);
        m_step = LampStep::ThirdRed;
        m_redTimer.start(1000);
        break;
    case LampStep::ThirdRed:
        setReds(true, true, true, false);
        m_step = LampStep::FourthRed;
        m_redTimer.start(1000);
        break;
    case LampStep::FourthRed:
        setReds(true, true, true, true);
        m_step = LampStep::AllRedsLit;
        m_redTimer.stop();
        break;
    case LampStep::AllRedsLit:
        break;
    case LampStep::LampTestOn:
        doRollingStart();
        m_step = LampStep::LampTestOff;
        m_redTimer.start(5000);
        break;
    case LampStep::LampTestOff:
        m_yellowTimer.stop();
        m_yellow = false;
        resetReds();
        m_redTimer.stop();
        break;
    }
    publish();
}

void LumetraController::resetReds()
{
    setReds(false, false, false, false);
    m_step = LampStep::FirstRed;
    m_redTimer.stop();
    publish();
}

void LumetraController::toggleYellow()
{
    // The emission still carries the previous "yellowActive"; `state` read afterwards is new.
    if (!m_yellowTimer.isActive()) {
        m_yellow = true;
        publish();
        m_yellowTimer.start(500);
    } else {
        m_yellow = false;
        publish();
        m_yellowTimer.stop();
    }
}

void LumetraController::doRollingStart()
{
    m_redTimer.stop();
    setReds(true, true, true, true);
    m_step = LampStep::AllRedsLit;
    publish();
}

void LumetraController::doStandingStart()
{
    m_redTimer.stop();
    setReds(false, false, false, false);
    publish();
    m_step = LampStep::FirstRed;
    m_redTimer.start(20);
}

void LumetraController::setPins(const std::array<const char *, 4> &pins)
{
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        m_buttons[i].pin = QString::fromLatin1(pins[i]);
        m_buttons[i].valuePath =
            m_platform.sysfsRoot + QStringLiteral("/gpio") + m_buttons[i].pin + QStringLiteral("/value");
    }
}

QString LumetraController::runShell(const QString &script, bool readOutput)
{
    QProcess shell;
    shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), script}, QIODevice::ReadWrite);
    shell.waitForFinished(shellWaitMs);
    if (!readOutput)
        return {};
    shell.waitForReadyRead(shellWaitMs);
    return QString::fromUtf8(shell.readAllStandardOutput());
}

void LumetraController::setUpButtons()
{
    QString board = runShell(QStringLiteral("cat ") + shellPath(m_platform.releaseFile)
                                 + QStringLiteral(" | grep BOARD="),
                             true);
    board.remove(QLatin1Char('\n'));
    const QStringList parts = board.split(QLatin1Char('='), Qt::KeepEmptyParts, Qt::CaseSensitive);
    qDebug().noquote() << QStringLiteral("Board name is ") + board;

    if (parts.size() > 1 && parts.at(1) == QLatin1String(knownBoard)) {
        setPins(boardPins);
        const QString tool = shellPath(m_platform.gpioTool);
        auto modeScript = [&tool](const char *mode) {
            QStringList steps;
            for (int pin = 0; pin < 4; ++pin)
                steps << QStringLiteral("%1 mode %2 %3").arg(tool).arg(pin).arg(QLatin1String(mode));
            return steps.join(QStringLiteral(" && "));
        };
        runShell(modeScript("in"), false);
        runShell(modeScript("up"), false);
    }

    // Each number must reach the kernel as a write of its own; the rewind flushes it.
    QFile exportFile(m_platform.sysfsRoot + QStringLiteral("/export"));
    if (exportFile.open(QIODevice::WriteOnly)) {
        for (size_t i = 0; i < m_buttons.size(); ++i) {
            if (i > 0)
                exportFile.seek(0);
            exportFile.write(m_buttons[i].pin.toLatin1());
        }
        exportFile.close();
    }

    for (PushButton &button : m_buttons) {
        button.valueFile.setFileName(button.valuePath);
        button.valueFile.open(QIODevice::ReadOnly);
    }

    connect(&m_buttonPollTimer, &QTimer::timeout, this, &LumetraController::pollButtons);
    m_buttonPollTimer.setTimerType(Qt::PreciseTimer); // the debounce window is counted in polls
    m_buttonPollTimer.start(pollIntervalMs);
}

void LumetraController::pollButtons()
{
    for (PushButton &button : m_buttons) {
        if (!button.valueFile.isOpen())
            continue;
        button.valueFile.seek(0);
        const bool sample = button.valueFile.readAll() == "0\n";
        if (sample == button.previousSample) {
            if (!button.accepted && sample)
                emit buttonPressed(QString::fromLatin1(button.name));
            button.accepted = sample;
        }
        button.previousSample = sample;
    }
}
