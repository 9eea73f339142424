#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include "GpioLine.h"
#include "GpioPlatform.h"

class BoardProfile;

// The lines this program exported through /sys/class/gpio, noted in a record file, so that they
// are unexported when it stops and, after a crash, by its next start (or the package's removal).
// A line exported in sysfs cannot be requested through the character device: one left behind
// is a dead button.
//
// Whose an export is: the numbers in the record are this program's. Without any record (the
// first start since boot, or an earlier release that kept none) this program's own configured
// lines that are exported count as its own too. With a record, an exported line that it does
// not list belongs to another program and is left alone.
class SysfsExports
{
public:
    explicit SysfsExports(const GpioPlatform &platform);

    // The sysfs number of a line: a number as it is, a chip's offset plus the chip's base (from
    // the kernel's chip folder, else the board's classic base); empty when there is none.
    static QString numberOf(const GpioPlatform &platform, const GpioLine &line,
                            const BoardProfile *board = nullptr);

    // Unexports what an earlier run left exported: see the class comment. `own` are this
    // program's lines as sysfs numbers. Returns what was unexported.
    QStringList releaseStale(const QStringList &own);
    // Like releaseStale, but keeps those of `own` that are exported already as this program's:
    // the sysfs access reads them as they are.
    void adoptStale(const QStringList &own);
    // Writes the number to the export file, a write of its own; 0 or the errno of a refusal.
    // A number exported by this call is noted as this program's.
    int exportNumber(const QString &number);
    // Unexports every line this program exported; the record stays, empty.
    void releaseAll();
    QStringList owned() const;

private:
    bool exported(const QString &number) const;
    bool unexport(const QString &number);
    QStringList stale(const QStringList &own, bool *recorded) const;
    void save() const;

    GpioPlatform m_platform;
    QSet<QString> m_owned;
};
