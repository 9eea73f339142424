// Framing and parsing of a real timing capture, without a socket: what the timing-feed worker
// does with every read, run data built as the JSON object it publishes.
#include <QFile>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include "OrbitsStreamParser.h"

namespace {

QByteArray capture(const char *name)
{
    QFile file(QStringLiteral(RMONITOR_DATA "/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Feeds the capture in reads of `chunk` bytes, as a socket would deliver it.
void feedCapture(benchmark::State &state, const char *name)
{
    const QByteArray bytes = capture(name);
    if (bytes.isEmpty()) {
        state.SkipWithError("capture not found");
        return;
    }
    const int chunk = int(state.range(0));
    int64_t records = 0;
    for (auto _ : state) {
        OrbitsStreamParser parser;
        for (int pos = 0; pos < bytes.size(); pos += chunk) {
            parser.feed(bytes.constData() + pos, qMin(chunk, bytes.size() - pos),
                        [&](const RunData &data) {
                            QJsonObject published = data.toJson();
                            benchmark::DoNotOptimize(published);
                            ++records;
                        });
        }
    }
    state.counters["heartbeats/s"] = benchmark::Counter(double(records), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

void BM_SebringCrLf(benchmark::State &state)
{
    feedCapture(state, "2009_Sebring_ALMS_Session_4.txt");
}

void BM_MockSessionLf(benchmark::State &state)
{
    feedCapture(state, "Orbits_Mock_Session.txt");
}

// Nothing but heartbeat records: the worst case for the run data. With range 0 the run data
// is not turned into JSON, to show what the framing and the parser cost alone.
void BM_HeartbeatsOnly(benchmark::State &state)
{
    const bool json = state.range(0) != 0;
    QByteArray bytes;
    for (int i = 0; i < 10000; ++i)
        bytes += "$F,9999,\"00:04:59\",\"23:20:25\",\"00:00:00\",\"Green \"\n";
    int64_t records = 0;
    for (auto _ : state) {
        OrbitsStreamParser parser;
        for (int pos = 0; pos < bytes.size(); pos += 4096)
            parser.feed(bytes.constData() + pos, qMin(4096, bytes.size() - pos),
                        [&](const RunData &data) {
                            if (json) {
                                QJsonObject published = data.toJson();
                                benchmark::DoNotOptimize(published);
                            } else {
                                benchmark::DoNotOptimize(data.remainingLaps);
                            }
                            ++records;
                        });
    }
    state.counters["heartbeats/s"] = benchmark::Counter(double(records), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

// Building the published JSON object alone.
void BM_RunDataToJson(benchmark::State &state)
{
    RunData data{9999, "00:04:59", "23:20:25", "00:00:00", "GREEN ", "TIMETOGO"};
    for (auto _ : state) {
        QJsonObject published = data.toJson();
        benchmark::DoNotOptimize(published);
    }
}

} // namespace

BENCHMARK(BM_SebringCrLf)->Arg(1460)->Arg(65536);
BENCHMARK(BM_MockSessionLf)->Arg(1460);
BENCHMARK(BM_HeartbeatsOnly)->Arg(1)->Arg(0);
BENCHMARK(BM_RunDataToJson);
BENCHMARK_MAIN();
