#pragma once

#include <QHash>
#include <QtGlobal>

// One physical press of a key, one action: tells a key's own press from the presses its
// auto-repeat makes while it is held. The repeat flag alone is no guide: X repeats a held key
// as a release and a press at the same instant, and the flag is only set where both have
// arrived together, which on a loaded machine they often have not. So a press also counts as
// held where no release came since the key's last press, or where its release came within
// repeatGapMs before it (no finger lifts and presses a key again that fast). Times are the
// events' own (the window system's milliseconds), so that how late the screen gets round to an
// event does not matter.
class KeyRepeatGuard
{
public:
    // A release and a press of one key closer than this are the key held down.
    static constexpr qint64 repeatGapMs = 20;
    // A key held down repeats at least this often; a press after a longer silence of a key
    // whose release went elsewhere (the window lost the keyboard) is a new press.
    static constexpr qint64 lostReleaseMs = 1000;

    // Whether the press is a physical one that acts.
    bool press(int key, qint64 timestampMs, bool autoRepeat);
    void release(int key, qint64 timestampMs, bool autoRepeat);
    // The keyboard went elsewhere: the releases that follow may not come here.
    void reset();

private:
    struct KeyState
    {
        bool down = false;
        // The last event of the key, and whether it was a release.
        qint64 lastMs = 0;
        bool released = false;
    };
    QHash<int, KeyState> m_keys;
};
