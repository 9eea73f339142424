/*
 * Reads the push-buttons through the GPIO character device with libgpiod. prepare() frees stale
 * sysfs exports, then requests each configured line for both edges with a pull-up. A retry timer
 * asks again for any line not yet held. A line is found by chip and offset, by sysfs number
 * through the kernel's chip bases, or by name. Once it is held, a socket notifier on its event
 * descriptor drives readEvents(), which emits observed(index, low, time). Failures become failed()
 * texts naming the button and line, and release() undoes whatever part of a line is held.
 */
#include "ChardevGpio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include <gpiod.h>

namespace {

constexpr const char *consumer = "lumetra";
constexpr qint64 nsPerMs = 1000000;

// An unreadable file gives an empty string, which toInt() in locate() turns into 0.
QString readTrimmed(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

int chipNumber(const QString &name)
{
    // The number after the "gpiochip" prefix, e.g. 12 from "gpiochip12", so that gpiochip10 sorts
    // after gpiochip2 rather than before it as text would.
    return name.mid(int(std::strlen("gpiochip"))).toInt();
}

} // namespace

ChardevGpio::ChardevGpio(const GpioPlatform &platform, QObject *parent)
    : GpioAccess(parent)
    , m_platform(platform)
    , m_exports(platform)
{
    m_retryTimer.setInterval(m_platform.retryMs);
    connect(&m_retryTimer, &QTimer::timeout, this, &ChardevGpio::requestMissing);
}

ChardevGpio::~ChardevGpio()
{
    m_retryTimer.stop();
    for (Line &line : m_lines)
        release(line);
}

bool ChardevGpio::available(const GpioPlatform &platform)
{
    return !QDir(platform.devRoot).entryList({QStringLiteral("gpiochip*")}, QDir::System | QDir::Files).isEmpty();
}

GpioAccess::Hold ChardevGpio::hold() const
{
    // Confirmation time from the platform and the release time, both in nanoseconds; for example,
    // a confirmMs of 30 gives 30 000 000.
    return {qint64(m_platform.confirmMs) * nsPerMs, qint64(releaseMs) * nsPerMs};
}

qint64 ChardevGpio::nowNs() const
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

QStringList ChardevGpio::lineIds() const
{
    QStringList ids;
    for (const Line &line : m_lines)
        ids << (line.id.isEmpty() ? line.config.text() : line.id);
    return ids;
}

void ChardevGpio::prepare(const QVector<GpioLine> &lines)
{
    // Each call starts a fresh set of lines, one per configured button, whose positions are the
    // indexes later emitted in observed().
    m_lines = std::vector<Line>(size_t(lines.size()));
    QStringList own;
    for (int i = 0; i < lines.size(); ++i) {
        m_lines[size_t(i)].config = lines.at(i);
        own << SysfsExports::numberOf(m_platform, lines.at(i), &m_board);
    }
    // A line still exported through sysfs (by an earlier run, or the earlier release, which
    // read the buttons that way) cannot be requested here.
    m_exports.releaseStale(own);
    // prepared() follows the first round of requests whether or not every line was held; missing
    // lines keep the retry timer running.
    requestMissing();
    emit prepared();
}

void ChardevGpio::requestMissing()
{
    bool missing = false;
    // A held line returns at once; each missing line is looked up again and reports its failure
    // again, once per retry interval.
    for (int i = 0; i < int(m_lines.size()); ++i)
        missing |= !request(i);
    if (missing)
        m_retryTimer.start();
    else
        m_retryTimer.stop();
}

void ChardevGpio::fail(const Line &line, const QString &what)
{
    emit failed(QStringLiteral("Push-button %1 (GPIO %2): %3")
                    .arg(line.config.button, line.id.isEmpty() ? line.config.text() : line.id, what));
}

// gpiochipN in number order.
QStringList ChardevGpio::chipPaths() const
{
    const QDir dev(m_platform.devRoot);
    QStringList names = dev.entryList({QStringLiteral("gpiochip*")}, QDir::System | QDir::Files);
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return chipNumber(a) < chipNumber(b); });
    QStringList paths;
    for (const QString &name : names)
        paths << dev.filePath(name);
    return paths;
}

// A chip by path, by name in the device folder, or by label. `quiet`: the caller says what
// went wrong itself.
gpiod_chip *ChardevGpio::openChip(const Line &line, const QString &chip, bool quiet)
{
    QString path;
    if (chip.startsWith(QLatin1Char('/')))
        path = chip;
    else if (QFileInfo::exists(QDir(m_platform.devRoot).filePath(chip)))
        path = QDir(m_platform.devRoot).filePath(chip);
    // Neither a path nor a node name: the text is taken as a chip label, and every chip is opened
    // in number order until one carries it.
    if (path.isEmpty()) {
        // A chip this program may not open cannot tell its label: say so rather than "missing".
        QStringList denied;
        for (const QString &candidate : chipPaths()) {
            gpiod_chip *opened = gpiod_chip_open(QFile::encodeName(candidate).constData());
            if (!opened && (errno == EACCES || errno == EPERM))
                denied << candidate;
            // The matching chip is returned still open; the caller keeps it in the line, and
            // release() closes it.
            if (opened && QString::fromUtf8(gpiod_chip_label(opened)) == chip)
                return opened;
            if (opened)
                gpiod_chip_close(opened);
        }
        if (!quiet && denied.isEmpty())
            fail(line, QStringLiteral("GPIO chip %1 missing: no %2/%1 and no chip with that label")
                           .arg(chip, m_platform.devRoot));
        else if (!quiet)
            fail(line, QStringLiteral("GPIO chip %1 not found: permission denied on %2 - the program's user "
                                      "needs access to them")
                           .arg(chip, denied.join(QStringLiteral(", "))));
        return nullptr;
    }
    gpiod_chip *opened = gpiod_chip_open(QFile::encodeName(path).constData());
    // A quiet caller gets nullptr and words the failure itself.
    if (!opened && !quiet) {
        const int error = errno;
        if (error == ENOENT)
            fail(line, QStringLiteral("GPIO chip %1 missing").arg(path));
        else if (error == EACCES || error == EPERM)
            fail(line, QStringLiteral("permission denied on %1 (%2) - the program's user needs access to it")
                           .arg(path, errorText(error)));
        else
            fail(line, QStringLiteral("cannot open %1 (%2)").arg(path, errorText(error)));
    }
    return opened;
}

// Finds the line's chip and offset. A sysfs number is a chip's base plus the offset: the bases
// the kernel gives in /sys/class/gpio. Only a kernel that gives none has its chips counted in
// order from 0: counting where the bases are known would take some other device's line.
bool ChardevGpio::locate(Line &line, unsigned *offset)
{
    const GpioLine &config = line.config;
    // Three notations in order of precedence: an offset on a named chip, a sysfs number, else a
    // line name.
    if (config.offset >= 0) {
        line.chip = openChip(line, config.chip);
        *offset = unsigned(config.offset);
        return line.chip != nullptr;
    }
    if (config.number >= 0) {
        const QDir sysfs(m_platform.sysfsRoot);
        const QStringList sysfsChips = sysfs.entryList({QStringLiteral("gpiochip*")}, QDir::Dirs | QDir::System);
        QStringList bases;
        for (const QString &name : sysfsChips) {
            const int base = readTrimmed(sysfs.filePath(name) + QStringLiteral("/base")).toInt();
            const int count = readTrimmed(sysfs.filePath(name) + QStringLiteral("/ngpio")).toInt();
            const QString label = readTrimmed(sysfs.filePath(name) + QStringLiteral("/label"));
            bases << QStringLiteral("%1 %2-%3").arg(label).arg(base).arg(base + count - 1);
            // Example: number 70, with a chip of base 64 and 32 lines, lands on that chip at
            // offset 6.
            if (config.number >= base && config.number < base + count) {
                line.chip = openChip(line, label);
                *offset = unsigned(config.number - base);
                return line.chip != nullptr;
            }
        }
        // With the kernel's bases listed, a number outside all of them fails here and never falls
        // through to counting.
        if (!sysfsChips.isEmpty()) {
            fail(line, QStringLiteral("no GPIO chip holds number %1 (the kernel's chips: %2) - name the line "
                                      "as CHIP:OFFSET in LUMETRA_GPIO_LINES")
                           .arg(config.number)
                           .arg(bases.join(QStringLiteral(", "))));
            return false;
        }
        // No sysfs chips: bases are built by adding each chip's line count in number order. Two
        // chips of 32 lines cover 0-31 and 32-63, so number 40 is offset 8 on the second chip.
        int base = 0;
        QStringList denied;
        for (const QString &path : chipPaths()) {
            gpiod_chip *chip = gpiod_chip_open(QFile::encodeName(path).constData());
            // A chip that cannot be opened is noted for the message below and skipped.
            if (!chip) {
                denied << path;
                continue;
            }
            const int count = int(gpiod_chip_num_lines(chip));
            if (config.number < base + count) {
                line.chip = chip;
                *offset = unsigned(config.number - base);
                return true;
            }
            base += count;
            gpiod_chip_close(chip);
        }
        if (!denied.isEmpty())
            fail(line, QStringLiteral("cannot count the chips to number %1: permission denied on %2")
                           .arg(config.number)
                           .arg(denied.join(QStringLiteral(", "))));
        else
            fail(line, QStringLiteral("no GPIO chip holds number %1").arg(config.number));
        return false;
    }
    // A line name: on the given chip, or on the first chip that has it.
    const QStringList candidates = config.chip.isEmpty() ? chipPaths() : QStringList{config.chip};
    QStringList unopened;
    for (const QString &candidate : candidates) {
        // Quiet, so each unopened chip is listed once in the summary below instead of failing one
        // by one.
        gpiod_chip *chip = openChip(line, candidate, true);
        if (!chip) {
            unopened << QStringLiteral("%1 (%2)").arg(candidate, errorText(errno));
            continue;
        }
        // A chip without the name is closed and the next one tried; the first chip that has it
        // wins.
        if (gpiod_line *found = gpiod_chip_find_line(chip, config.name.toUtf8().constData())) {
            line.chip = chip;
            *offset = gpiod_line_offset(found);
            return true;
        }
        gpiod_chip_close(chip);
    }
    if (unopened.isEmpty())
        fail(line, QStringLiteral("no GPIO line named %1").arg(config.name));
    else
        fail(line, QStringLiteral("no GPIO line named %1 on the chips that could be opened; not opened: %2")
                       .arg(config.name, unopened.join(QStringLiteral(", "))));
    return false;
}

bool ChardevGpio::request(int index)
{
    Line &line = m_lines[size_t(index)];
    // A held line is left as it is, which makes each retry round cheap and repeatable.
    if (line.line)
        return true;
    unsigned offset = 0;
    if (!locate(line, &offset))
        return false;
    // The id is the chip's kernel name and the offset, e.g. gpiochip2:25, whatever notation found
    // it.
    line.id = QString::fromUtf8(gpiod_chip_name(line.chip)) + QLatin1Char(':') + QString::number(offset);
    // Two notations of one line (a number and CHIP:OFFSET): the first button keeps it.
    for (const Line &other : m_lines) {
        // Only lines already held count, so the button that got the line first keeps it, and this
        // one is released and tried again each round.
        if (&other != &line && other.line && other.id == line.id) {
            fail(line, QStringLiteral("the same line as push-button %1 - not used").arg(other.config.button));
            release(line);
            return false;
        }
    }
    gpiod_line *handle = gpiod_chip_get_line(line.chip, offset);
    if (!handle) {
        fail(line, QStringLiteral("no line %1 on %2 (%3 lines)")
                       .arg(offset)
                       .arg(QString::fromUtf8(gpiod_chip_name(line.chip)))
                       .arg(gpiod_chip_num_lines(line.chip)));
        release(line);
        return false;
    }
    // Both edges are watched, so presses and releases each arrive as events; the pull-up keeps an
    // open button high.
    gpiod_line_request_config config{consumer, GPIOD_LINE_REQUEST_EVENT_BOTH_EDGES,
                                     GPIOD_LINE_REQUEST_FLAG_BIAS_PULL_UP};
    int result = gpiod_line_request(handle, &config, 0);
    if (result < 0 && errno == EINVAL) {
        // A kernel before 5.5 knows no bias: the line then needs a pull-up on the board.
        config.flags = 0;
        result = gpiod_line_request(handle, &config, 0);
        // Held without bias: the failed() text is a warning, and the request still counts as
        // success.
        if (result == 0)
            fail(line, QStringLiteral("the kernel cannot set the pull-up; the button needs a pull-up resistor on the board"));
    }
    if (result < 0) {
        const int error = errno;
        if (error == EBUSY) {
            const QString user = QString::fromUtf8(gpiod_line_consumer(handle));
            if (user == QLatin1String("sysfs"))
                fail(line, QStringLiteral("line busy, exported through %1 by another program (writing its "
                                          "number to %1/unexport frees it) - trying again every second")
                               .arg(m_platform.sysfsRoot));
            else
                fail(line, QStringLiteral("line busy (%1), used by %2 - trying again every second")
                               .arg(errorText(error), user.isEmpty() ? QStringLiteral("another driver") : user));
        } else if (error == EACCES || error == EPERM) {
            fail(line, QStringLiteral("permission denied (%1) - the program's user needs access to /dev/%2")
                           .arg(errorText(error), QString::fromUtf8(gpiod_chip_name(line.chip))));
        } else {
            fail(line, QStringLiteral("cannot request the line (%1)").arg(errorText(error)));
        }
        // Closes the chip opened by locate(), so the next round starts from a fresh lookup.
        release(line);
        return false;
    }
    line.line = handle;
    const int fd = gpiod_line_event_get_fd(handle);
    // The line owns the notifier, so resetting it in release() stops the events before the line is
    // freed.
    line.notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(line.notifier.get(), &QSocketNotifier::activated, this, [this, index] { readEvents(index); });
    // The level at request time is reported at once, so a button already down is seen without
    // waiting for an edge; a negative read reports nothing.
    const int value = gpiod_line_get_value(handle);
    if (value >= 0)
        emit observed(index, value == 0, nowNs());
    return true;
}

void ChardevGpio::readEvents(int index)
{
    Line &line = m_lines[size_t(index)];
    if (!line.line)
        return;
    // What is there now; more wakes the notifier again.
    gpiod_line_event events[16];
    const int count = gpiod_line_event_read_fd_multiple(gpiod_line_event_get_fd(line.line), events, 16);
    if (count < 0) {
        fail(line, QStringLiteral("reading its events failed (%1) - asking for the line again every second")
                       .arg(errorText(errno)));
        // Not from inside the notifier's own signal: it goes once this returns.
        line.notifier->setEnabled(false);
        // The release and the timer start run on the next turn of the event loop; requestMissing()
        // then asks for the line anew.
        QTimer::singleShot(0, this, [this, index] {
            release(m_lines[size_t(index)]);
            m_retryTimer.start();
        });
        return;
    }
    const qint64 now = nowNs();
    for (int i = 0; i < count; ++i) {
        // Kernels since 5.7 stamp with the monotonic clock; an older one's wall clock is
        // replaced by the time of reading.
        qint64 at = qint64(events[i].ts.tv_sec) * 1000000000 + events[i].ts.tv_nsec;
        // A stamp after the reading time, or more than one second before it, is taken to be from
        // another clock; a wall-clock stamp in seconds since the epoch lies years away from the
        // monotonic now.
        if (at > now || now - at > 1000 * nsPerMs)
            at = now;
        emit observed(index, events[i].event_type == GPIOD_LINE_EVENT_FALLING_EDGE, at);
    }
}

void ChardevGpio::release(Line &line)
{
    line.notifier.reset();
    if (line.line)
        gpiod_line_release(line.line);
    // Pointers are cleared so that release() may run again on the same line, as the destructor
    // does for every line.
    line.line = nullptr;
    if (line.chip)
        gpiod_chip_close(line.chip);
    line.chip = nullptr;
}
