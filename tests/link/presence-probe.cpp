// Helper for the network-namespace tests of the controller side:
//   presence-probe announce          sends one round of presence datagrams and exits
//   presence-probe listen PORT MS    prints "SENDER TEXT" for every datagram for MS ms
//   presence-probe send ADDR PORT TEXT
//   presence-probe send-from SOURCE ADDR PORT TEXT   with a forged source address (needs
//                                                    CAP_NET_RAW, as in a test's namespace)
#include <QCoreApplication>
#include <QNetworkDatagram>
#include <QTextStream>
#include <QTimer>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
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
        QMetaObject::invokeMethod(&socket, [&socket] { socket.sendPresenceData(); }, Qt::BlockingQueuedConnection);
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
    if (argc >= 6 && !std::strcmp(argv[1], "send-from")) {
        // A raw socket writes the IP header itself, so the datagram may carry a source address
        // this host does not own (qemu-user has no IP_TRANSPARENT; a raw socket works under it).
        // The kernel fills in the header's length, id and checksum; a UDP checksum of 0 is none.
        const size_t length = std::strlen(argv[5]);
        QByteArray packet(int(sizeof(iphdr) + sizeof(udphdr) + length), '\0');
        auto *ip = reinterpret_cast<iphdr *>(packet.data());
        auto *udp = reinterpret_cast<udphdr *>(packet.data() + sizeof(iphdr));
        const quint16 port = quint16(QString(argv[4]).toUInt());
        ip->version = 4;
        ip->ihl = sizeof(iphdr) / 4;
        ip->ttl = 64;
        ip->protocol = IPPROTO_UDP;
        udp->source = htons(port);
        udp->dest = htons(port);
        udp->len = htons(quint16(sizeof(udphdr) + length));
        std::memcpy(packet.data() + sizeof(iphdr) + sizeof(udphdr), argv[5], length);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        const int fd = ::socket(AF_INET, SOCK_RAW, IPPROTO_RAW);
        const bool sent = fd >= 0 && ::inet_pton(AF_INET, argv[2], &ip->saddr) == 1
                          && ::inet_pton(AF_INET, argv[3], &to.sin_addr) == 1
                          && (ip->daddr = to.sin_addr.s_addr, true)
                          && ::sendto(fd, packet.constData(), size_t(packet.size()), 0,
                                      reinterpret_cast<const sockaddr *>(&to), sizeof to)
                                 == packet.size();
        if (!sent)
            QTextStream(stderr) << "presence-probe: cannot send from " << argv[2] << ": " << std::strerror(errno)
                                << '\n';
        if (fd >= 0)
            ::close(fd);
        return sent ? 0 : 1;
    }
    QTextStream(stderr) << "usage: presence-probe announce | listen PORT MS | send ADDR PORT TEXT"
                           " | send-from SOURCE ADDR PORT TEXT\n";
    return 2;
}
