#pragma once

#include <QLoggingCategory>
#include <QObject>
#include <QStringList>
#include <QVector>

#include "BoardProfile.h"
#include "GpioLine.h"

Q_DECLARE_LOGGING_CATEGORY(lcButtons)

// What the push-buttons' debounce needs from the board: lines prepared as inputs, their levels
// stamped with a clock, and the failures. One kind polls (sysfs value files), another delivers
// edges (the GPIO character device); the debounce in PushButtons is the same for both.
class GpioAccess : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // How long a level must last before it counts: low (pressed) and high (released).
    struct Hold
    {
        qint64 pressNs;
        qint64 releaseNs;
    };

    // Takes the lines in button order and prepares them, perhaps in the background; prepared()
    // follows once. From then on each line that can be read is observed as soon as it can, and
    // then at each change (or each poll).
    virtual void prepare(const QVector<GpioLine> &lines) = 0;
    // What the board needs before prepare() (its pin tool, its chips' classic bases).
    virtual void setBoard(const BoardProfile &board) { Q_UNUSED(board) }

    virtual Hold hold() const = 0;
    // The clock of the observations, in ns.
    virtual qint64 nowNs() const = 0;
    // A polled access observes every line at every poll: no deadline needs a timer of its own.
    virtual bool polled() const = 0;
    // What the lines became, in button order (sysfs numbers, chip:offset), for the log and tests.
    virtual QStringList lineIds() const = 0;
    // How the lines are read, for the log.
    virtual QString describe() const = 0;
    // One poll of a polled access (its own timer calls it); nothing for an edge access.
    virtual void poll() {}
    // Whether a polled access polls now: only while at least one line can be read.
    virtual bool polling() const { return false; }

signals:
    void prepared();
    // Line `index` (button order) was `low` at `atNs`: at its first read, at an edge or a poll.
    void observed(int index, bool low, qint64 atNs);
    // Something that keeps a button from working, with its reason. Each text is logged once.
    void failed(const QString &text);
};
