#include "LumetraController.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLoggingCategory>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

#include "LatencyLog.h"

// Every published lights state, for tracing an installation: QT_LOGGING_RULES="lumetra.lights.debug=true"
Q_LOGGING_CATEGORY(lcLights, "lumetra.lights", QtWarningMsg)

namespace {

constexpr int shellWaitMs = 30000;
constexpr int pollIntervalMs = 20;
constexpr int valueRetryMs = 1000;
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
    m_valueRetryTimer.stop();
    m_shellTimer.stop();
    m_shell.disconnect(this);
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

// The board query and the `gpio` tool run in the background: a tool that hangs must not
// hold the window. Each step waits at most 30 s, then the preparation goes on without it.
void LumetraController::setUpButtons()
{
    connect(&m_shell, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &LumetraController::shellDone);
    connect(&m_shell, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            shellDone();
    });
    m_shellTimer.setSingleShot(true);
    connect(&m_shellTimer, &QTimer::timeout, &m_shell, &ShellProcess::killGroup);

    connect(&m_buttonPollTimer, &QTimer::timeout, this, &LumetraController::pollButtons);
    m_buttonPollTimer.setTimerType(Qt::PreciseTimer); // the debounce window is counted in polls
    connect(&m_valueRetryTimer, &QTimer::timeout, this, &LumetraController::checkValueFiles);

    runShell(Preparation::BoardQuery, QStringLiteral("cat ") + shellPath(m_platform.releaseFile)
                                          + QStringLiteral(" | grep BOARD="));
}

void LumetraController::runShell(Preparation step, const QString &script)
{
    m_preparation = step;
    m_shellTimer.start(shellWaitMs);
    m_shell.startScript(script);
}

void LumetraController::shellDone()
{
    m_shellTimer.stop();
    switch (m_preparation) {
    case Preparation::BoardQuery: {
        QString board = QString::fromUtf8(m_shell.readAllStandardOutput());
        board.remove(QLatin1Char('\n'));
        const QStringList parts = board.split(QLatin1Char('='), Qt::KeepEmptyParts, Qt::CaseSensitive);
        qDebug().noquote() << QStringLiteral("Board name is ") + board;
        if (parts.size() > 1 && parts.at(1) == QLatin1String(knownBoard)) {
            setPins(boardPins);
            runShell(Preparation::ModeIn, gpioScript("in"));
            return;
        }
        break;
    }
    case Preparation::ModeIn:
        runShell(Preparation::ModeUp, gpioScript("up"));
        return;
    case Preparation::ModeUp:
        break;
    }
    finishPreparation();
}

QString LumetraController::gpioScript(const char *mode) const
{
    const QString tool = shellPath(m_platform.gpioTool);
    QStringList steps;
    for (int pin = 0; pin < 4; ++pin)
        steps << QStringLiteral("%1 mode %2 %3").arg(tool).arg(pin).arg(QLatin1String(mode));
    return steps.join(QStringLiteral(" && "));
}

void LumetraController::finishPreparation()
{
    // Each number must reach the kernel as a write of its own. Unbuffered: a refused number (a
    // pin that is already exported or held by a driver) must not stay behind in a buffer and be
    // sent again in front of the next one. The rewind keeps a plain file, as in tests, to one.
    QFile exportFile(m_platform.sysfsRoot + QStringLiteral("/export"));
    if (exportFile.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        for (size_t i = 0; i < m_buttons.size(); ++i) {
            if (i > 0)
                exportFile.seek(0);
            exportFile.write(m_buttons[i].pin.toLatin1());
        }
        exportFile.close();
    }

    for (PushButton &button : m_buttons)
        openValueFile(button);
    m_lastValueCheck.start();
    m_buttonsReady = true;
    updatePolling();
    emit buttonsPrepared();
}

void LumetraController::openValueFile(PushButton &button)
{
    button.accepted = false;
    button.previousSample = false;
    button.valueFile.setFileName(button.valuePath);
    if (button.valueFile.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return;
    // A desktop has no GPIO at all: one line says so, not four.
    if (!QFileInfo::exists(m_platform.sysfsRoot)) {
        if (!m_warnedNoGpio)
            qCWarning(lcLights).noquote() << "No GPIO at" << m_platform.sysfsRoot
                                          << "- the push-buttons stay inert until it appears";
        m_warnedNoGpio = true;
        return;
    }
    if (!button.warned)
        qCWarning(lcLights).noquote() << "Push-button" << button.name << "cannot read"
                                      << button.valuePath << "- trying again every second";
    button.warned = true;
}

void LumetraController::closeValueFile(PushButton &button)
{
    button.valueFile.close();
    button.accepted = false;
    button.previousSample = false;
}

// Once a second: opens what is missing and follows a value file that was replaced (a pin
// exported again gets a new file; the old handle would read the old one for ever).
void LumetraController::checkValueFiles()
{
    m_lastValueCheck.start();
    for (PushButton &button : m_buttons) {
        if (button.valueFile.isOpen()) {
            struct stat held{};
            struct stat current{};
            if (::fstat(button.valueFile.handle(), &held) == 0
                && ::stat(QFile::encodeName(button.valuePath).constData(), &current) == 0
                && held.st_dev == current.st_dev && held.st_ino == current.st_ino)
                continue;
            closeValueFile(button);
        }
        openValueFile(button);
    }
    updatePolling();
}

void LumetraController::updatePolling()
{
    const bool anyOpen = std::any_of(m_buttons.begin(), m_buttons.end(),
                                     [](const PushButton &b) { return b.valueFile.isOpen(); });
    // While the poll runs it also does the once-a-second check; without it a slow timer does.
    if (anyOpen) {
        m_valueRetryTimer.stop();
        if (!m_buttonPollTimer.isActive())
            m_buttonPollTimer.start(pollIntervalMs);
    } else {
        m_buttonPollTimer.stop();
        if (!m_valueRetryTimer.isActive())
            m_valueRetryTimer.start(valueRetryMs);
    }
}

void LumetraController::pollButtons()
{
    bool lost = false;
    for (PushButton &button : m_buttons) {
        if (!button.valueFile.isOpen())
            continue;
        // One read from the start of the file; a value file is a few bytes.
        char content[16];
        const ssize_t length = ::pread(button.valueFile.handle(), content, sizeof content, 0);
        if (length < 0) {
            if (!button.warned)
                qCWarning(lcLights).noquote() << "Push-button" << button.name << "cannot read"
                                              << button.valuePath << "- trying again every second";
            button.warned = true;
            closeValueFile(button);
            lost = true;
            continue;
        }
        if (button.warned) {
            qCInfo(lcLights).noquote() << "Push-button" << button.name << "reads" << button.valuePath << "again";
            button.warned = false;
        }
        const bool sample = length == 2 && content[0] == '0' && content[1] == '\n';
        if (sample == button.previousSample) {
            if (!button.accepted && sample) {
                qCDebug(lcLatency, "button-read %lld", latencyStampNs());
                emit buttonPressed(QString::fromLatin1(button.name));
            }
            button.accepted = sample;
        }
        button.previousSample = sample;
    }
    if (m_buttonsReady && m_lastValueCheck.hasExpired(valueRetryMs))
        checkValueFiles();
    else if (lost)
        updatePolling();
}
