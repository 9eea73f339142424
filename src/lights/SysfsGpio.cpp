#include "SysfsGpio.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int toolWaitMs = 30000;

} // namespace

SysfsGpio::SysfsGpio(const GpioPlatform &platform, QObject *parent)
    : GpioAccess(parent)
    , m_platform(platform)
    , m_exports(platform)
{
    connect(&m_tool, &ShellProcess::ended, this, &SysfsGpio::toolDone);

    connect(&m_pollTimer, &QTimer::timeout, this, &SysfsGpio::poll);
    connect(&m_retryTimer, &QTimer::timeout, this, &SysfsGpio::checkValueFiles);
}

SysfsGpio::~SysfsGpio()
{
    m_pollTimer.stop();
    m_retryTimer.stop();
    m_tool.disconnect(this);
    for (Pin &pin : m_pins)
        pin.valueFile.close();
    // The lines go back as they were found: a line left exported is dead to the character
    // device, which the next start or another program may use.
    m_exports.releaseAll();
}

QString SysfsGpio::describe() const
{
    return QStringLiteral("sysfs (no gpiochip in %1)").arg(m_platform.devRoot);
}

QStringList SysfsGpio::lineIds() const
{
    QStringList ids;
    for (const Pin &pin : m_pins)
        ids << pin.number;
    return ids;
}

void SysfsGpio::prepare(const QVector<GpioLine> &lines)
{
    m_pins = std::vector<Pin>(size_t(lines.size()));
    for (int i = 0; i < lines.size(); ++i) {
        Pin &pin = m_pins[size_t(i)];
        pin.button = lines.at(i).button;
        pin.number = resolve(lines.at(i));
        if (!pin.number.isEmpty())
            pin.valuePath = m_platform.sysfsRoot + QStringLiteral("/gpio") + pin.number + QStringLiteral("/value");
    }
    // The `gpio` tool runs in the background: a tool that hangs must not hold the window. Each
    // step waits at most 30 s, then the preparation goes on without it.
    if (m_board.needsTool())
        runTool(Step::ModeIn);
    else
        exportPins();
}

// A sysfs number is the chip's base plus the line's offset: the base the kernel gives in the
// chip's folder, else the board's classic one.
QString SysfsGpio::resolve(const GpioLine &line)
{
    if (line.number < 0 && line.offset < 0) {
        emit failed(QStringLiteral("Push-button %1: line name %2 needs the GPIO character device")
                        .arg(line.button, line.name));
        return {};
    }
    const QString number = SysfsExports::numberOf(m_platform, line, &m_board);
    if (number.isEmpty())
        emit failed(QStringLiteral("Push-button %1: GPIO chip %2 not found under %3")
                        .arg(line.button, line.chip, m_platform.sysfsRoot));
    return number;
}

void SysfsGpio::runTool(Step step)
{
    m_step = step;
    const QString tool = ShellProcess::quoted(m_platform.gpioTool);
    const QLatin1String mode(step == Step::ModeIn ? "in" : "up");
    QStringList steps;
    for (int pin = 0; pin < 4; ++pin)
        steps << QStringLiteral("%1 mode %2 %3").arg(tool).arg(pin).arg(mode);
    m_tool.startScript(steps.join(QStringLiteral(" && ")), toolWaitMs);
}

void SysfsGpio::toolDone()
{
    if (m_step == Step::ModeIn)
        runTool(Step::ModeUp);
    else
        exportPins();
}

void SysfsGpio::exportPins()
{
    // Lines an earlier run left exported are taken over, and released with the others at the
    // end; an earlier run's line that is no longer one of ours is released now.
    QStringList own;
    for (const Pin &pin : m_pins)
        own << pin.number;
    m_exports.adoptStale(own);
    if (QFileInfo::exists(m_platform.sysfsRoot + QStringLiteral("/export"))) {
        for (const Pin &pin : m_pins) {
            if (pin.number.isEmpty())
                continue;
            // Refused for a pin exported already, which is fine; a pin whose folder is still
            // missing afterwards was refused for a reason worth saying.
            const int error = m_exports.exportNumber(pin.number);
            if (error != 0 && !QFileInfo::exists(QFileInfo(pin.valuePath).path()))
                emit failed(QStringLiteral("Push-button %1: export of GPIO %2 refused (%3)")
                                .arg(pin.button, pin.number, QString::fromLocal8Bit(std::strerror(error))));
        }
    }

    for (int i = 0; i < int(m_pins.size()); ++i)
        openValueFile(i);
    m_lastCheck.start();
    m_ready = true;
    updatePolling();
    emit prepared();
}

void SysfsGpio::openValueFile(int index)
{
    Pin &pin = m_pins[size_t(index)];
    if (pin.valuePath.isEmpty())
        return;
    pin.valueFile.setFileName(pin.valuePath);
    if (pin.valueFile.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        // The level at opening is the line's first observation.
        bool low = false;
        if (readLow(index, &low))
            emit observed(index, low, nowNs());
        return;
    }
    // A desktop has no GPIO at all: one line says so, not four.
    if (!QFileInfo::exists(m_platform.sysfsRoot)) {
        emit failed(QStringLiteral("кнопки: нет доступа к GPIO (no gpiochip in %1 and no %2) - the "
                                   "push-buttons stay inert until it appears")
                        .arg(m_platform.devRoot, m_platform.sysfsRoot));
        return;
    }
    cannotRead(pin);
}

void SysfsGpio::cannotRead(Pin &pin)
{
    emit failed(QStringLiteral("Push-button %1 cannot read %2 - trying again every second")
                    .arg(pin.button, pin.valuePath));
    pin.warned = true;
}

void SysfsGpio::closeValueFile(Pin &pin)
{
    pin.valueFile.close();
}

// Once a second: opens what is missing and follows a value file that was replaced (a pin
// exported again gets a new file; the old handle would read the old one for ever).
void SysfsGpio::checkValueFiles()
{
    m_lastCheck.start();
    for (int i = 0; i < int(m_pins.size()); ++i) {
        Pin &pin = m_pins[size_t(i)];
        if (pin.valueFile.isOpen()) {
            struct stat held{};
            struct stat current{};
            if (::fstat(pin.valueFile.handle(), &held) == 0
                && ::stat(QFile::encodeName(pin.valuePath).constData(), &current) == 0
                && held.st_dev == current.st_dev && held.st_ino == current.st_ino)
                continue;
            closeValueFile(pin);
        }
        openValueFile(i);
    }
    updatePolling();
}

void SysfsGpio::updatePolling()
{
    const bool anyOpen = std::any_of(m_pins.begin(), m_pins.end(),
                                     [](const Pin &p) { return p.valueFile.isOpen(); });
    // While the poll runs it also does the once-a-second check; without it a slow timer does.
    if (anyOpen) {
        m_retryTimer.stop();
        if (!m_pollTimer.isActive()) {
            m_pollTimer.setTimerType(Qt::PreciseTimer);
            m_pollTimer.start(pollIntervalMs);
        }
    } else {
        m_pollTimer.stop();
        if (!m_retryTimer.isActive())
            m_retryTimer.start(m_platform.retryMs);
    }
}

// One read from the start of the file; a value file is a few bytes. Pressed is exactly "0\n".
bool SysfsGpio::readLow(int index, bool *low)
{
    Pin &pin = m_pins[size_t(index)];
    char content[16];
    const ssize_t length = ::pread(pin.valueFile.handle(), content, sizeof content, 0);
    if (length < 0) {
        cannotRead(pin);
        closeValueFile(pin);
        return false;
    }
    if (pin.warned) {
        qCInfo(lcButtons).noquote() << "Push-button" << pin.button << "reads" << pin.valuePath << "again";
        pin.warned = false;
    }
    *low = length == 2 && content[0] == '0' && content[1] == '\n';
    return true;
}

void SysfsGpio::poll()
{
    ++m_polls;
    bool lost = false;
    for (int i = 0; i < int(m_pins.size()); ++i) {
        if (!m_pins[size_t(i)].valueFile.isOpen())
            continue;
        bool low = false;
        if (readLow(i, &low))
            emit observed(i, low, nowNs());
        else
            lost = true;
    }
    if (m_ready && m_lastCheck.hasExpired(m_platform.retryMs))
        checkValueFiles();
    else if (lost)
        updatePolling();
}
