// The app side's peer rules under arbitrary sequences of presence datagrams and calls from a
// handful of addresses (units, loopback, broadcast, multicast, unspecified) at arbitrary
// times: the peer is always a unit's address, it changes only after a presence timeout of
// silence, only its calls run, the second announcer is never the peer, and no source gets
// more calls than its budget.
#include <QHostAddress>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "CallRateLimit.h"
#include "LinkMessages.h"
#include "PeerSelector.h"
#include "RemoteVocabulary.h"

namespace {

const char *const addresses[] = {
    "10.0.0.2", "10.0.0.3", "10.0.0.4", "127.0.0.1", "255.255.255.255", "10.0.0.255",
    "224.0.0.1", "0.0.0.0", "::", "::ffff:10.0.0.2", "ff02::1", "::1",
};
constexpr int addressCount = int(sizeof(addresses) / sizeof(addresses[0]));

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QList<QHostAddress> broadcasts{QHostAddress("10.0.0.255")};
    PeerSelector selector;
    selector.setBroadcastAddresses(broadcasts);
    CallRateLimit limit(200, 50);
    qint64 now = 0;
    qint64 peerHeard = -1;
    int allowed[addressCount] = {};

    // Two bytes an event: the address and the kind, then the time since the last event.
    size_t i = 0;
    for (; i + 1 < size && data[i] != 0xff; i += 2) {
        const int index = (data[i] & 0x7f) % addressCount;
        const bool isPresence = data[i] & 0x80;
        now += qint64(data[i + 1]) * (data[i + 1] > 200 ? 1000 : 10);
        const QHostAddress sender(QString::fromLatin1(addresses[index]));
        const QHostAddress before = selector.peer();

        if (isPresence) {
            const auto result = selector.presence(sender, now);
            check((result == PeerSelector::Presence::Ignored) == !selector.isUnitAddress(sender));
            if (result == PeerSelector::Presence::Peer) {
                // A new peer only when there was none or the old one had been silent long enough.
                if (!before.isNull() && !before.isEqual(sender, QHostAddress::TolerantConversion))
                    check(now - peerHeard >= PeerSelector::presenceTimeoutMs);
                peerHeard = now;
            } else {
                check(selector.peer() == before);
            }
        } else {
            const bool runs = selector.acceptsCall(sender);
            check(runs == (!before.isNull() && before.isEqual(sender, QHostAddress::TolerantConversion)));
            check(selector.peer() == before);
            if (runs && limit.allow(sender, now))
                ++allowed[index];
        }

        const QHostAddress peer = selector.peer();
        check(peer.isNull() || selector.isUnitAddress(peer));
        check(!peer.isNull() || peerHeard < 0);
        const QHostAddress rival = selector.rival(now);
        check(rival.isNull() || selector.isUnitAddress(rival));
        check(rival.isNull() || !rival.isEqual(peer, QHostAddress::TolerantConversion));
        check(rival.isNull() || !peer.isNull());
    }
    for (int n : allowed)
        check(n <= 50 + 200 * (now / 1000 + 1));

    // What follows the events is a call text: an accepted one is bounded, and no font size is huge.
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data) + i, int(size - i));
    if (RemoteVocabulary::isRemoteCall(text))
        check(text.size() <= LinkMessages::maxCallTextLength
              && !text.mid(text.lastIndexOf(QLatin1Char('"'))).contains(QLatin1String(",9999")));
    return 0;
}
