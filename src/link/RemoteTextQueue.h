#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>

// The calls of the other end on their way to the screen, where a text costs the screen
// milliseconds and a button call almost nothing. A text waits until the screen has time for it
// (the facade decides when), and a newer text replaces one that has not been shown yet; the
// calls that arrive behind a waiting text wait behind it, so that everything runs in the order
// it came. Button and lamp calls are never replaced.
//
// The link thread adds, the screen's thread takes; the lock guards the rest.
class RemoteTextQueue
{
public:
    enum class Added {
        Now,      // nothing waits: hand the call over now
        Waiting,  // the first text waits: tell the screen
        Behind,   // waits behind a text the screen has been told of
        Replaced, // replaced a text not yet shown, which will never reach the screen
    };

    Added add(const QString &call);

    // A waiting text and the calls behind it up to the next text, in order; `moreWaiting` says
    // whether a next text waits now.
    QStringList take(bool *moreWaiting);

    static bool isText(const QString &call);

private:
    QMutex m_lock;
    // The first is a text, and so is every later entry that starts a new batch.
    QStringList m_waiting;
};
