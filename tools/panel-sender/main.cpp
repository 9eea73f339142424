// Stands in for the LED-panel sender on a controller unit: listens where the unit passes the
// panel brightness and frames on (127.0.0.1, UDP 27309) and logs every datagram, one line each.
#include <QCoreApplication>
#include <QNetworkDatagram>
#include <QTextStream>
#include <QUdpSocket>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    quint16 port = 27309;
    if (argc > 1) {
        bool ok = false;
        const uint value = QString::fromLocal8Bit(argv[1]).toUInt(&ok);
        if (!ok || value == 0 || value > 65535) {
            QTextStream(stderr) << "panel-sender: usage: panel-sender [PORT]\n";
            return 2;
        }
        port = quint16(value);
    }
    QUdpSocket socket;
    if (!socket.bind(QHostAddress::LocalHost, port)) {
        QTextStream(stderr) << "panel-sender: cannot listen on 127.0.0.1:" << port << ": "
                            << socket.errorString() << '\n';
        return 1;
    }
    QTextStream out(stdout);
    out << "panel-sender: listening on 127.0.0.1:" << port << Qt::endl;
    QObject::connect(&socket, &QUdpSocket::readyRead, [&] {
        while (socket.hasPendingDatagrams()) {
            const QByteArray data = socket.receiveDatagram().data();
            // A panel frame's bitmap is no text.
            if (data.startsWith("SCOREBOARD:0,0,800,"))
                out << "panel-sender: frame of " << data.size() << " bytes" << Qt::endl;
            else
                out << "panel-sender: " << data << Qt::endl;
        }
    });
    return app.exec();
}
