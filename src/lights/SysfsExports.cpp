/*
 * Keeps the sysfs GPIO numbers this program exported in m_owned, and every change is mirrored into
 * the record file through save(). stale() picks the candidates of an earlier run: the record's
 * numbers when the record can be read, else the caller's own numbers. releaseStale unexports every
 * candidate that is still exported. adoptStale keeps the exported ones among `own` and unexports
 * the rest. exportNumber adds one number, and releaseAll unexports all owned numbers. numberOf
 * only maps a line to a number and leaves the record alone.
 */
#include "SysfsExports.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "BoardProfile.h"
#include "GpioAccess.h"

namespace {

QString readTrimmed(const QString &path)
{
    QFile file(path);
    // An unopenable file reads as empty, so a missing label never matches and a missing base fails
    // toInt.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

// One write of its own, unbuffered: a refused number must not stay behind in a buffer.
int writeNumber(const QString &path, const QByteArray &text, int mode)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC | mode);
    // Returns 0 or the errno of open or write; the descriptor is closed on both paths.
    if (fd < 0)
        return errno;
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    const int error = written ? 0 : errno;
    ::close(fd);
    return error;
}

} // namespace

SysfsExports::SysfsExports(const GpioPlatform &platform)
    : m_platform(platform)
{
}

QString SysfsExports::numberOf(const GpioPlatform &platform, const GpioLine &line, const BoardProfile *board)
{
    // An explicit number wins over chip and offset. With no number and no offset there is nothing
    // to compute.
    if (line.number >= 0)
        return QString::number(line.number);
    if (line.offset < 0)
        return {};
    const QString wanted = QFileInfo(line.chip).fileName();
    const QDir root(platform.sysfsRoot);
    for (const QString &chip : root.entryList({QStringLiteral("gpiochip*")}, QDir::Dirs | QDir::System)) {
        const QString folder = root.filePath(chip);
        // A folder matches either by name, the file name of line.chip (/dev/gpiochip0 gives
        // gpiochip0), or by its label equal to line.chip as given.
        if (chip != wanted && readTrimmed(folder + QStringLiteral("/label")) != line.chip)
            continue;
        bool ok = false;
        const int base = readTrimmed(folder + QStringLiteral("/base")).toInt(&ok);
        // A base that does not parse moves on to the next folder. With base 512 and offset 5 the
        // result is 517.
        if (ok)
            return QString::number(base + line.offset);
    }
    // Reached only when no folder matched with a readable base.
    const int classic = board ? board->classicBase(line.chip) : -1;
    return classic >= 0 ? QString::number(classic + line.offset) : QString();
}

QStringList SysfsExports::owned() const
{
    QStringList numbers = m_owned.values();
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

bool SysfsExports::exported(const QString &number) const
{
    return QFileInfo(m_platform.sysfsRoot + QStringLiteral("/gpio") + number).isDir();
}

bool SysfsExports::unexport(const QString &number)
{
    return writeNumber(m_platform.sysfsRoot + QStringLiteral("/unexport"), number.toLatin1() + '\n', O_APPEND) == 0;
}

QStringList SysfsExports::stale(const QStringList &own, bool *recorded) const
{
    QStringList numbers;
    QFile record(m_platform.exportRecord);
    *recorded = !m_platform.exportRecord.isEmpty() && record.open(QIODevice::ReadOnly);
    // A record that opens but is empty still counts as recorded, so then no line, not even one of
    // `own`, is treated as stale.
    if (*recorded) {
        for (const QByteArray &line : record.readAll().split('\n')) {
            bool ok = false;
            const int number = line.trimmed().toInt(&ok);
            // Text that is not a non-negative integer is skipped and duplicates collapse. Numbers
            // are rewritten, so "017" becomes "17".
            if (ok && number >= 0 && !numbers.contains(QString::number(number)))
                numbers << QString::number(number);
        }
    } else {
        for (const QString &number : own) {
            if (!number.isEmpty() && !numbers.contains(number))
                numbers << number;
        }
    }
    return numbers;
}

QStringList SysfsExports::releaseStale(const QStringList &own)
{
    bool recorded = false;
    QStringList released;
    for (const QString &number : stale(own, &recorded)) {
        if (exported(number) && unexport(number))
            released << number;
    }
    if (!released.isEmpty()) {
        qCInfo(lcButtons).noquote() << "Push-buttons: unexported GPIO" << released.join(QStringLiteral(", "))
                                    << (recorded ? "left exported by an earlier run"
                                                 : "(this program's lines, exported with no record of this program)");
    }
    // m_owned is emptied and saved whatever was released, so the record ends empty.
    m_owned.clear();
    save();
    return released;
}

void SysfsExports::adoptStale(const QStringList &own)
{
    bool recorded = false;
    m_owned.clear();
    for (const QString &number : stale(own, &recorded)) {
        if (!exported(number))
            continue;
        // Only numbers of `own` that are already exported are kept. Any other exported candidate
        // is unexported, and its result is not checked.
        if (own.contains(number))
            m_owned.insert(number);
        else
            unexport(number);
    }
    save();
}

int SysfsExports::exportNumber(const QString &number)
{
    const int error = writeNumber(m_platform.sysfsRoot + QStringLiteral("/export"), number.toLatin1(), O_TRUNC);
    // Only a successful export is noted and saved; a refusal leaves m_owned and the record as they
    // were.
    if (error == 0) {
        m_owned.insert(number);
        save();
    }
    return error;
}

void SysfsExports::releaseAll()
{
    for (const QString &number : owned()) {
        if (exported(number))
            unexport(number);
    }
    m_owned.clear();
    save();
}

// Written whole each time: a crash leaves the old record or the new one, never half of one.
void SysfsExports::save() const
{
    // Nothing to note where nothing can be exported (a desktop without sysfs GPIO).
    if (m_platform.exportRecord.isEmpty()
        || (!QFileInfo::exists(m_platform.sysfsRoot + QStringLiteral("/export"))
            && !QFileInfo::exists(m_platform.exportRecord)))
        return;
    QSaveFile record(m_platform.exportRecord);
    if (!record.open(QIODevice::WriteOnly))
        return;
    // One number per line, sorted, in the form stale() reads back.
    for (const QString &number : owned())
        record.write(number.toLatin1() + '\n');
    record.commit();
}
