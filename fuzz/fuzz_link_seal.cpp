// The link key's seal under arbitrary datagrams: bytes that were not sealed with the key never
// open (neither fresh nor stale), whatever trailer they imitate; what was sealed opens once as
// the same bytes and never again; any one byte changed in a sealed datagram makes it a forgery;
// without a key every datagram passes as it stands.
#include <QByteArray>
#include <QHostAddress>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "LinkAuthenticator.h"

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

const QByteArray key = QByteArray::fromHex("5a17c0ffee5a17c0ffee5a17c0ffee5a17c0ffee5a17c0ffee5a17c0ffee5a17");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    using Verdict = LinkAuthenticator::Verdict;

    // The sender's address, and another one, from the input's first bytes.
    quint32 bits = 0xc0000201;
    for (size_t i = 0; i < size && i < 4; ++i)
        bits = (bits << 8) | data[i];
    const QHostAddress from(bits);
    const QHostAddress relay(bits ^ (size > 4 ? quint32(data[4]) | 1u : 1u));

    LinkAuthenticator receiver(key, 0x0102030405060708);
    check(receiver.open(bytes, from).verdict == Verdict::Forged);
    check(receiver.open(bytes).verdict == Verdict::Forged);

    LinkAuthenticator keyless;
    const auto plain = keyless.open(bytes);
    check(plain.verdict == Verdict::Fresh && plain.payload == bytes);
    check(keyless.seal(bytes, 1, from) == bytes);

    LinkAuthenticator sender(key, 0x1112131415161718);
    const QByteArray sealed = sender.seal(bytes, receiver.session(), from);
    check(LinkAuthenticator::looksSealed(sealed));
    check(sealed.size() == bytes.size() + LinkAuthenticator::trailerSize);
    QByteArray changed = sealed;
    if (size > 0) {
        const int at = int(data[0]) * 257 % sealed.size();
        changed[at] = char(changed.at(at) ^ (data[size - 1] | 1));
        check(receiver.open(changed, from).verdict == Verdict::Forged);
    }
    check(receiver.open(sealed.left(sealed.size() - 1), from).verdict == Verdict::Forged);
    // Passed on from another address, before and after the sender's own got through.
    check(receiver.open(sealed, relay).verdict == Verdict::Forged);
    check(receiver.open(sender.seal(bytes, receiver.session(), relay), from).verdict == Verdict::Forged);
    const auto opened = receiver.open(sealed, from);
    check(opened.verdict == Verdict::Fresh && opened.payload == bytes && opened.from == sender.session());
    check(receiver.open(sealed, from).verdict == Verdict::Stale);
    check(receiver.open(sealed, relay).verdict == Verdict::Forged);
    // Sealed for another session: authentic, never fresh.
    check(receiver.open(sender.seal(bytes, 0, from), from).verdict == Verdict::Stale);
    return 0;
}
