// Plays a controller unit on the LAN: announces itself to an app side, prints every command it
// receives, and shows every panel frame as a PNG file and as text in the terminal.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QNetworkDatagram>
#include <QTextStream>
#include <QTimer>
#include <QUdpSocket>

#include "PanelFrame.h"

namespace {

// Prints "panel-sim: " and the message on stderr and returns the code, so main can return
// fail(...) directly: 2 for bad options, 1 otherwise.
int fail(const QString &message, int code = 1)
{
    QTextStream(stderr) << "panel-sim: " << message << '\n';
    return code;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("panel-sim"));

    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral(
        "Plays a controller unit: announces itself to the app side, prints every command it\n"
        "receives and decodes every panel frame into a PNG file and a text picture.\n"
        "Example: panel-sim --simple --frames /tmp/frames"));
    cli.addHelpOption();
    const QCommandLineOption appOption(QStringLiteral("app"),
        QStringLiteral("Address of the app side to announce to (default 127.0.0.1)."),
        QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption appPortOption(QStringLiteral("app-port"),
        QStringLiteral("UDP port of the app side (default 4309)."), QStringLiteral("port"),
        QStringLiteral("4309"));
    const QCommandLineOption portOption(QStringLiteral("port"),
        QStringLiteral("UDP port to receive on (default 2309)."), QStringLiteral("port"),
        QStringLiteral("2309"));
    const QCommandLineOption bindOption(QStringLiteral("bind"),
        QStringLiteral("Address to receive on (default 127.0.0.1)."), QStringLiteral("address"),
        QStringLiteral("127.0.0.1"));
    const QCommandLineOption simpleOption(QStringLiteral("simple"),
        QStringLiteral("Announce the type SIMPLE, so that texts arrive as panel frames."));
    const QCommandLineOption typeOption(QStringLiteral("type"),
        QStringLiteral("Announce this type text (default: none)."), QStringLiteral("type"));
    const QCommandLineOption intervalOption(QStringLiteral("interval"),
        QStringLiteral("Milliseconds between announcements (default 2000)."), QStringLiteral("ms"),
        QStringLiteral("2000"));
    const QCommandLineOption framesOption(QStringLiteral("frames"),
        QStringLiteral("Folder for the PNG files, one a frame (default: the current folder)."),
        QStringLiteral("folder"), QStringLiteral("."));
    const QCommandLineOption sendOption(QStringLiteral("send"),
        QStringLiteral("A datagram to send to the app side once it has heard us (repeatable),\n"
                       "for example \"FUNC:controlButtons.resetButton.doClick(false)\". \\t is a tab."),
        QStringLiteral("text"));
    const QCommandLineOption quietOption(QStringLiteral("no-text"),
        QStringLiteral("Do not print frames as text pictures."));
    cli.addOptions({appOption, appPortOption, portOption, bindOption, simpleOption, typeOption,
                    intervalOption, framesOption, sendOption, quietOption});
    // Handles --help and unknown options itself, ending the program before any socket is opened.
    cli.process(app);

    const QHostAddress appAddress(cli.value(appOption));
    const QHostAddress bindAddress(cli.value(bindOption));
    bool okAppPort = false, okPort = false, okInterval = false;
    const uint appPort = cli.value(appPortOption).toUInt(&okAppPort);
    const uint port = cli.value(portOption).toUInt(&okPort);
    const int interval = cli.value(intervalOption).toInt(&okInterval);
    // A QHostAddress built from text that is not an address is null.
    if (appAddress.isNull())
        return fail(QStringLiteral("bad app address: %1").arg(cli.value(appOption)), 2);
    if (bindAddress.isNull())
        return fail(QStringLiteral("bad bind address: %1").arg(cli.value(bindOption)), 2);
    // The app port must be 1 to 65535; the receive port may be 0, letting the system pick one,
    // which the start-up line then prints through localPort().
    if (!okAppPort || appPort == 0 || appPort > 65535 || !okPort || port > 65535)
        return fail(QStringLiteral("bad port"), 2);
    // Announcements at least 50 ms apart.
    if (!okInterval || interval < 50)
        return fail(QStringLiteral("bad interval: %1").arg(cli.value(intervalOption)), 2);
    QString type = cli.value(typeOption);
    // --simple wins over --type.
    if (cli.isSet(simpleOption))
        type = QStringLiteral("SIMPLE");
    const QDir frames(cli.value(framesOption));
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(frames.absolutePath()))
        return fail(QStringLiteral("cannot create %1").arg(frames.absolutePath()));

    QUdpSocket socket;
    // The port was checked to be at most 65535, so the cast loses nothing.
    if (!socket.bind(bindAddress, quint16(port)))
        return fail(QStringLiteral("cannot receive on %1:%2: %3")
                        .arg(bindAddress.toString()).arg(port).arg(socket.errorString()));

    // A type, when set, is appended after ':', for example ":SIMPLE" with --simple.
    QByteArray presence("LUMETRACONTROLLER:ONLINE");
    if (!type.isEmpty())
        presence += ':' + type.toUtf8();
    // The lambda captures by reference and is shared by the repeating announcer and the first
    // announcement.
    auto announce = [&] { socket.writeDatagram(presence, appAddress, quint16(appPort)); };
    QTimer announcer;
    QObject::connect(&announcer, &QTimer::timeout, announce);
    announcer.start(interval);

    QTextStream out(stdout);
    out << "panel-sim: announcing " << presence << " to " << appAddress.toString() << ':'
        << appPort << ", receiving on " << bindAddress.toString() << ':' << socket.localPort()
        << Qt::endl;
    // The first announcement goes out at once rather than after one interval.
    announce();

    // The app side answers the first announcement; send the rest after that.
    const QStringList toSend = cli.values(sendOption);
    // With datagrams to send they wait one second; with none the empty loop runs at once. The
    // socket is the context object.
    QTimer::singleShot(toSend.isEmpty() ? 0 : 1000, &socket, [&] {
        for (QString text : toSend) {
            // A literal backslash-t typed on the command line becomes a real tab before sending;
            // the echo turns tabs back into \t.
            text.replace(QStringLiteral("\\t"), QStringLiteral("\t"));
            socket.writeDatagram(text.toUtf8(), appAddress, quint16(appPort));
            out << "sent: " << QString(text).replace('\t', QStringLiteral("\\t")) << Qt::endl;
        }
    });

    int frameCount = 0;
    const bool text = !cli.isSet(quietOption);
    // Each pending datagram is handled in turn: anything without the frame header is printed as a
    // command, a frame is decoded, saved as frame-0001.png, frame-0002.png and so on, and
    // optionally printed as text.
    QObject::connect(&socket, &QUdpSocket::readyRead, [&] {
        while (socket.hasPendingDatagrams()) {
            const QByteArray data = socket.receiveDatagram().data();
            if (!PanelFrame::isFrame(data)) {
                out << "command: " << QString::fromUtf8(data).replace('\t', QStringLiteral("\\t"))
                    << Qt::endl;
                continue;
            }
            const QImage picture = PanelFrame::decode(data);
            const QString file = frames.absoluteFilePath(
                QStringLiteral("frame-%1.png").arg(++frameCount, 4, 10, QLatin1Char('0')));
            picture.save(file);
            out << "frame: " << picture.width() << 'x' << picture.height() << ' ' << file << Qt::endl;
            if (text)
                out << PanelFrame::toText(picture) << Qt::flush;
        }
    });
    return app.exec();
}
