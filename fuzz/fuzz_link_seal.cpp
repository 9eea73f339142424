// The link key's seal under arbitrary datagrams: bytes that were not sealed with the key never
// open (neither fresh nor stale), whatever trailer they imitate; what was sealed opens once as
// the same bytes and never again; any one byte changed in a sealed datagram makes it a forgery;
// without a key every datagram passes as it stands.
#include <QByteArray>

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

    LinkAuthenticator receiver(key, 0x0102030405060708);
    check(receiver.open(bytes).verdict == Verdict::Forged);

    LinkAuthenticator keyless;
    const auto plain = keyless.open(bytes);
    check(plain.verdict == Verdict::Fresh && plain.payload == bytes);
    check(keyless.seal(bytes, 1) == bytes);

    LinkAuthenticator sender(key, 0x1112131415161718);
    const QByteArray sealed = sender.seal(bytes, receiver.session());
    check(sealed.size() == bytes.size() + LinkAuthenticator::trailerSize);
    QByteArray changed = sealed;
    if (size > 0) {
        const int at = int(data[0]) * 257 % sealed.size();
        changed[at] = char(changed.at(at) ^ (data[size - 1] | 1));
        check(receiver.open(changed).verdict == Verdict::Forged);
    }
    check(receiver.open(sealed.left(sealed.size() - 1)).verdict == Verdict::Forged);
    const auto opened = receiver.open(sealed);
    check(opened.verdict == Verdict::Fresh && opened.payload == bytes && opened.from == sender.session());
    check(receiver.open(sealed).verdict == Verdict::Stale);
    // Sealed for another session: authentic, never fresh.
    check(receiver.open(sender.seal(bytes, 0)).verdict == Verdict::Stale);
    return 0;
}
