// Stands in for the timing software: serves a recorded result stream over TCP on loopback.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QTextStream>

#include "Recording.h"
#include "ReplayServer.h"

namespace {

// Returns the code so main can return it; code 2 marks bad arguments and code 1 marks load or
// listen failures.
int fail(const QString &message, int code = 1)
{
    QTextStream(stderr) << "timing-replay: " << message << '\n';
    return code;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("timing-replay"));

    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral(
        "Serves a recorded timing stream to every client that connects, on 127.0.0.1.\n"
        "Plain recordings are paced at one second per $F heartbeat record; recordings whose\n"
        "lines start with a millisecond offset (\"<ms> <record>\") follow those offsets.\n"
        "LF and CR LF files are both read; lines go out as they stand in the file.\n"
        "Example: timing-replay --speed 10 tests/data/rmonitor/Orbits_Mock_Session.txt"));
    cli.addHelpOption();
    cli.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The recording to serve."));
    const QCommandLineOption portOption({QStringLiteral("p"), QStringLiteral("port")},
                                        QStringLiteral("TCP port to listen on; 0 picks a free one (default 50000)."),
                                        QStringLiteral("port"), QStringLiteral("50000"));
    const QCommandLineOption speedOption({QStringLiteral("s"), QStringLiteral("speed")},
                                         QStringLiteral("Speed factor: 10 plays ten times faster (default 1)."),
                                         QStringLiteral("factor"), QStringLiteral("1"));
    const QCommandLineOption loopOption({QStringLiteral("l"), QStringLiteral("loop")},
                                        QStringLiteral("Start again at the end instead of closing the connection."));
    cli.addOptions({portOption, speedOption, loopOption});
    // process prints help or an unknown-option error and ends the program itself.
    cli.process(app);

    const QStringList files = cli.positionalArguments();
    if (files.size() != 1)
        return fail(QStringLiteral("give exactly one recording (see --help)"), 2);
    bool ok = false;
    const uint port = cli.value(portOption).toUInt(&ok);
    // toUInt rejects negatives and text, and the 65535 bound matters because quint16 would wrap a
    // value like 70000 to 4464.
    if (!ok || port > 65535)
        return fail(QStringLiteral("bad port: %1").arg(cli.value(portOption)), 2);
    const double speed = cli.value(speedOption).toDouble(&ok);
    // !(speed > 0) also rejects NaN, since every comparison with NaN is false. It also rejects
    // zero, by which ReplayServer would divide.
    if (!ok || !(speed > 0) || speed > 1e6)
        return fail(QStringLiteral("bad speed factor: %1").arg(cli.value(speedOption)), 2);

    Recording recording;
    // An empty file, or a timestamped file whose lines all lack offsets, fails here with "holds no
    // records".
    const QString error = Recording::load(files.first(), recording);
    if (!error.isEmpty())
        return fail(error);

    // The server keeps its own copy of the recording and uses the default system clock.
    ReplayServer server(recording, speed, cli.isSet(loopOption));
    // Port 0 lets the system choose a port; the banner below prints server.port(), so it reports
    // the port actually bound.
    if (!server.listen(QHostAddress::LocalHost, quint16(port)))
        return fail(QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(port).arg(server.errorString()));

    QTextStream(stdout) << "timing-replay: serving " << files.first() << " ("
                        << recording.pieces.size() << " pieces, "
                        << (recording.timestamped ? "timestamped" : "one second per $F")
                        << ") at " << speed << "x on 127.0.0.1:" << server.port() << Qt::endl;
    // Clients are served only while this event loop runs.
    return app.exec();
}
