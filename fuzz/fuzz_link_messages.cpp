// What the link makes of arbitrary datagrams: the call text of "FUNC:" (both ends build it
// with the same function), the call the vocabulary parses from it, and the number of "BRIGHT:".
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "LinkMessages.h"
#include "RemoteVocabulary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *bytes = reinterpret_cast<const char *>(data);
    const QString text = LinkMessages::datagramText(bytes, qint64(size));
    if (text.contains(QChar(0)))
        std::abort();

    if (const auto call = LinkMessages::callText(text)) {
        // A name was there, so the call text is not empty and holds no tab.
        if (call->isEmpty() || call->contains(QLatin1Char('\t')))
            std::abort();
        // A call the vocabulary takes is bounded, and what the screen would send for it reads
        // back as the same call.
        if (const auto parsed = RemoteVocabulary::parseCall(*call)) {
            if (call->size() > LinkMessages::maxCallTextLength)
                std::abort();
            const QString sent = RemoteVocabulary::commandText(parsed->name, parsed->arguments);
            const auto again = RemoteVocabulary::callText(sent.mid(int(sizeof(LinkMessages::funcPrefix)) - 1));
            const auto reparsed = again ? RemoteVocabulary::parseCall(*again) : std::nullopt;
            if (!reparsed || reparsed->name != parsed->name || reparsed->arguments != parsed->arguments)
                std::abort();
        }
    }

    const QByteArray bright = QByteArray("BRIGHT:") + QByteArray(bytes, int(size));
    if (const auto value = LinkMessages::brightness(bright)) {
        // The number read must print back as digits that stand in the input.
        const QByteArray digits = QByteArray::number(qAbs(qint64(*value)));
        if (!bright.contains(digits) && *value != 0)
            std::abort();
    }
    return 0;
}
