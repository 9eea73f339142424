#include "KeyRepeatGuard.h"

bool KeyRepeatGuard::press(int key, qint64 timestampMs, bool autoRepeat)
{
    KeyState &state = m_keys[key];
    qint64 sinceMs = timestampMs - state.lastMs;
    // The window system's clock has wrapped round (after 49 days): long ago.
    if (sinceMs < 0)
        sinceMs = lostReleaseMs;
    bool held = autoRepeat;
    if (state.down)
        held = held || sinceMs < lostReleaseMs;
    else if (state.released)
        held = held || sinceMs < repeatGapMs;
    state.down = true;
    state.released = false;
    state.lastMs = timestampMs;
    return !held;
}

void KeyRepeatGuard::release(int key, qint64 timestampMs, bool autoRepeat)
{
    KeyState &state = m_keys[key];
    // A release marked as a repeat is followed at once by the press of the same repeat.
    if (autoRepeat) {
        state.lastMs = timestampMs;
        return;
    }
    state.down = false;
    state.released = true;
    state.lastMs = timestampMs;
}

void KeyRepeatGuard::reset()
{
    m_keys.clear();
}
