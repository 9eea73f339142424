// Helper for the network-namespace tests of the controller side:
//   presence-probe announce          sends one round of presence datagrams and exits
//   presence-probe listen PORT MS    prints "SENDER TEXT" for every datagram for MS ms
//   presence-probe send ADDR PORT TEXT
//   presence-probe send-from SOURCE ADDR PORT TEXT   with a forged source address (needs
//                                                    CAP_NET_ADMIN, as in a test's namespace)
#include <QCoreApplication>
#include <QNetworkDatagram>
#include <QTextStream>
#include <QTimer>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>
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
    if (argc >= 6 && !std::strcmp(argv[1], "send-from")) {
        // A transparent socket may send from an address this host does not own, given with the
        // datagram: a socket bound to a broadcast address sends from the interface's own.
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        const int on = 1;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(quint16(QString(argv[4]).toUInt()));
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
        iovec text{argv[5], std::strlen(argv[5])};
        msghdr message{};
        message.msg_name = &to;
        message.msg_namelen = sizeof to;
        message.msg_iov = &text;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr *header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_IP;
        header->cmsg_type = IP_PKTINFO;
        header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        const bool sent = fd >= 0 && ::setsockopt(fd, SOL_IP, IP_TRANSPARENT, &on, sizeof on) == 0
                          && ::inet_pton(AF_INET, argv[2], &info.ipi_spec_dst) == 1
                          && ::inet_pton(AF_INET, argv[3], &to.sin_addr) == 1
                          && (std::memcpy(CMSG_DATA(header), &info, sizeof info), true)
                          && ::sendmsg(fd, &message, 0) >= 0;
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
