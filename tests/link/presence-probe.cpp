// Helper for the network-namespace tests of the controller side:
//   presence-probe announce          sends one round of presence datagrams and exits
//   presence-probe listen PORT MS    prints "SENDER TEXT" for every datagram for MS ms
//   presence-probe send ADDR PORT TEXT
#include <QCoreApplication>
#include <QNetworkDatagram>
#include <QTextStream>
#include <QTimer>
#include <QUdpSocket>

#include <cstring>

#include "ControlSocket.h"

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    if (argc >= 2 && !std::strcmp(argv[1], "announce")) {
        LinkPorts ports;
        ports.unitPort = 0; // nothing to receive here
        ControlSocket socket(ports, false);
        QMetaObject::invokeMethod(&socket, "sendPresenceData", Qt::BlockingQueuedConnection);
        return 0;
    }
    if (argc >= 4 && !std::strcmp(argv[1], "listen")) {
        QUdpSocket socket;
        if (!socket.bind(QHostAddress::AnyIPv4, quint16(QString(argv[2]).toUInt()))) {
            QTextStream(stderr) << "presence-probe: cannot bind: " << socket.errorString() << '\n';
            return 1;
        }
        out << "listening" << Qt::endl;
        QObject::connect(&socket, &QUdpSocket::readyRead, [&] {
            while (socket.hasPendingDatagrams()) {
                const QNetworkDatagram d = socket.receiveDatagram();
                out << d.senderAddress().toString() << ' ' << d.data() << Qt::endl;
            }
        });
        QTimer::singleShot(QString(argv[3]).toInt(), &app, &QCoreApplication::quit);
        return app.exec();
    }
    if (argc >= 5 && !std::strcmp(argv[1], "send")) {
        QUdpSocket socket;
        socket.writeDatagram(QByteArray(argv[4]), QHostAddress(QString(argv[2])),
                             quint16(QString(argv[3]).toUInt()));
        socket.waitForBytesWritten(1000);
        return 0;
    }
    QTextStream(stderr) << "usage: presence-probe announce | listen PORT MS | send ADDR PORT TEXT\n";
    return 2;
}
