// Framing and parsing of the timing stream on arbitrary bytes, cut into arbitrary reads.
#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "OrbitsStreamParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte sets the size of the reads.
    const size_t chunk = size_t(data[0]) * 37 + 1;
    const char *bytes = reinterpret_cast<const char *>(data + 1);
    size_t left = size - 1;

    OrbitsStreamParser parser;
    while (left > 0) {
        const size_t n = left < chunk ? left : chunk;
        parser.feed(bytes, qsizetype(n), [](const RunData &run) {
            const QJsonObject json = run.toJson();
            // Six fields of the record and whether the last lap has begun.
            if (json.size() != 7 || !json.value(QLatin1String("lastLap")).isBool())
                std::abort();
            if (run.runMode != QLatin1String("undefined") && run.runMode != QLatin1String("LAPS")
                && run.runMode != QLatin1String("TIMETOGO")
                && run.runMode != QLatin1String("ELAPSEDTIME"))
                std::abort();
        });
        if (parser.pendingLineSize() > OrbitsStreamParser::maxLineLength)
            std::abort();
        bytes += n;
        left -= n;
    }
    return 0;
}
