#include "PushButtons.h"

#include <QDebug>

#include <algorithm>
#include <limits>

#include "BoardProfile.h"
#include "ChardevGpio.h"
#include "GpioLines.h"
#include "LatencyLog.h"
#include "SysfsGpio.h"

// Failures of the push-buttons, each said once: QT_LOGGING_RULES="lumetra.buttons.info=true"
// shows the recoveries too.
Q_LOGGING_CATEGORY(lcButtons, "lumetra.buttons", QtWarningMsg)

const std::array<const char *, 4> PushButtons::names{"reset", "signal", "standingStart", "rollingStart"};

namespace {

constexpr int queryWaitMs = 30000;

} // namespace

PushButtons::PushButtons(QObject *parent)
    : PushButtons(GpioPlatform{}, parent)
{
}

PushButtons::PushButtons(const GpioPlatform &platform, QObject *parent)
    : QObject(parent)
    , m_platform(platform)
{
    m_platform.confirmMs = GpioLines::confirmMs(m_platform.confirm, &m_settingsFault);
    // The character device where the kernel has one; the sysfs files otherwise.
    if (ChardevGpio::available(m_platform))
        m_access = std::make_unique<ChardevGpio>(m_platform);
    else
        m_access = std::make_unique<SysfsGpio>(m_platform);
    start();
    qCInfo(lcButtons).noquote() << "Push-buttons through" << m_access->describe();
    queryBoard();
}

PushButtons::PushButtons(std::unique_ptr<GpioAccess> access, const QVector<GpioLine> &lines,
                         QObject *parent)
    : QObject(parent)
    , m_access(std::move(access))
{
    start();
    m_access->prepare(lines);
}

PushButtons::~PushButtons()
{
    m_confirmTimer.stop();
    m_query.disconnect(this);
    if (m_access)
        m_access->disconnect(this);
    m_access.reset();
}

void PushButtons::start()
{
    for (size_t i = 0; i < m_buttons.size(); ++i)
        m_buttons[i].name = QString::fromLatin1(names[i]);
    connect(m_access.get(), &GpioAccess::observed, this, &PushButtons::observe);
    connect(m_access.get(), &GpioAccess::failed, this, &PushButtons::fail);
    connect(m_access.get(), &GpioAccess::prepared, this, [this] {
        m_ready = true;
        emit buttonsPrepared();
    });
    m_confirmTimer.setSingleShot(true);
    m_confirmTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_confirmTimer, &QTimer::timeout, this, &PushButtons::confirmDue);
}

// The board query runs in the background: a shell that hangs must not hold the window. It
// waits at most 30 s, then the preparation goes on without it.
void PushButtons::queryBoard()
{
    connect(&m_query, &ShellProcess::ended, this, &PushButtons::boardQueried);
    m_query.startScript(QStringLiteral("cat ") + ShellProcess::quoted(m_platform.releaseFile)
                            + QStringLiteral(" | grep BOARD="),
                        queryWaitMs);
}

void PushButtons::boardQueried()
{
    const BoardProfile board = BoardProfile::fromQuery(m_query.readAllStandardOutput(), m_platform.releaseFile);
    qDebug().noquote() << QStringLiteral("Board name is ") + board.description();
    m_access->setBoard(board);
    // The settings as a whole: with a fault no button works, rather than one on a guessed line.
    QString fault = m_settingsFault;
    QVector<GpioLine> lines = GpioLines::parse(board.defaultLines(), m_platform.chip, m_platform.lines, &fault);
    if (!fault.isEmpty()) {
        m_settingsFault = fault;
        lines.clear();
        fail(QStringLiteral("Push-buttons: settings refused, no push-button works until they are corrected "
                            "(/etc/default/lumetra-unit): %1")
                 .arg(fault));
    }
    m_access->prepare(lines);
}

void PushButtons::pollButtons()
{
    m_access->poll();
}

QStringList PushButtons::pinNumbers() const
{
    return m_access->lineIds();
}

bool PushButtons::buttonsPolled() const
{
    return m_access->polling();
}

int PushButtons::readButtons() const
{
    return int(std::count_if(m_buttons.begin(), m_buttons.end(), [](const Button &button) { return button.known; }));
}

QStringList PushButtons::releasedButtons() const
{
    QStringList released;
    for (const Button &button : m_buttons) {
        if (button.armed)
            released << button.name;
    }
    return released;
}

void PushButtons::observe(int index, bool low, qint64 atNs)
{
    if (index < 0 || index >= int(m_buttons.size()))
        return;
    Button &button = m_buttons[size_t(index)];
    if (!button.known) {
        // A line first seen released may count at once; one first seen pressed only after it
        // has been released (judge() says why it waits).
        button.known = true;
        button.low = low;
        button.since = atNs;
        button.armed = !low;
        judge(button, atNs);
        scheduleConfirmation();
        return;
    }
    atNs = std::max(atNs, button.since);
    // Edges tell that the old level lasted until now; polls only that it was there at the poll.
    if (!m_access->polled())
        judge(button, atNs);
    if (low != button.low) {
        button.low = low;
        button.since = atNs;
    }
    judge(button, atNs);
    scheduleConfirmation();
}

void PushButtons::judge(Button &button, qint64 nowNs)
{
    if (!button.known)
        return;
    const GpioAccess::Hold hold = m_access->hold();
    if (button.low) {
        if (button.held || nowNs - button.since < hold.pressNs)
            return;
        button.held = true;
        if (button.armed) {
            button.armed = false;
            qCDebug(lcLatency, "button-read %lld", latencyStampNs());
            emit buttonPressed(button.name);
        } else {
            // Low from the first look on: a press the program did not see begin, or no button
            // at all.
            fail(QStringLiteral("Push-button %1 reads pressed since the start - not counted until it "
                                "is released; check its wiring (stuck or shorted to ground) and its "
                                "pull-up (without one the line floats low)")
                     .arg(button.name));
        }
    } else {
        if ((button.armed && !button.held) || nowNs - button.since < hold.releaseNs)
            return;
        button.held = false;
        button.armed = true;
    }
}

void PushButtons::confirmDue()
{
    const qint64 now = m_access->nowNs();
    for (Button &button : m_buttons)
        judge(button, now);
    scheduleConfirmation();
}

// An edge access says nothing while a level lasts: a timer judges it when its time is up.
void PushButtons::scheduleConfirmation()
{
    if (m_access->polled())
        return;
    const GpioAccess::Hold hold = m_access->hold();
    qint64 next = std::numeric_limits<qint64>::max();
    for (const Button &button : m_buttons) {
        if (!button.known)
            continue;
        if (button.low && !button.held)
            next = std::min(next, button.since + hold.pressNs);
        else if (!button.low && !(button.armed && !button.held))
            next = std::min(next, button.since + hold.releaseNs);
    }
    if (next == std::numeric_limits<qint64>::max()) {
        m_confirmTimer.stop();
        return;
    }
    const qint64 waitNs = std::max<qint64>(0, next - m_access->nowNs());
    m_confirmTimer.start(int((waitNs + 999999) / 1000000));
}

void PushButtons::fail(const QString &text)
{
    if (m_said.contains(text))
        return;
    m_said.insert(text);
    qCWarning(lcButtons).noquote() << text;
}
