/*
 * Checks ServiceNotifier's messages to systemd by binding a datagram socket where NOTIFY_SOCKET
 * points and collecting every message sent to it. One test gives push buttons on fake GPIO and a
 * 300 ms watchdog, and follows READY with its status, the watchdog feeds, a status update and
 * STOPPING; the other leaves NOTIFY_SOCKET unset and expects silence.
 */
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "../lights/FakeGpio.h"
#include "PushButtons.h"
#include "ServiceNotifier.h"

namespace {

// systemd's end of NOTIFY_SOCKET: the datagrams the program sends, one message each.
class NotifySocket : public QObject
{
    Q_OBJECT

public:
    explicit NotifySocket(const QString &path)
    {
        // Non-blocking, so the read loop below ends with recv failing once the queue is drained.
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = path.toLocal8Bit();
        qstrncpy(address.sun_path, name.constData(), sizeof address.sun_path);
        m_bound = ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
            char buffer[4096];
            ssize_t length = 0;
            // Each datagram is one message; every one read emits received.
            while ((length = ::recv(m_fd, buffer, sizeof buffer, 0)) > 0) {
                messages << QString::fromUtf8(buffer, int(length));
                emit received();
            }
        });
    }
    ~NotifySocket() override
    {
        // The notifier goes before the descriptor it watches is closed.
        m_notifier.reset();
        ::close(m_fd);
    }
    bool bound() const { return m_bound; }
    // Counts messages that contain the text anywhere, so READY=1 is found inside a message that
    // also carries STATUS.
    int count(const QString &part) const { return messages.filter(part).size(); }

    QStringList messages;

signals:
    void received();

private:
    int m_fd = -1;
    bool m_bound = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace

class TestServiceNotifier : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        // Each test leaves the environment as it found it, so the next one starts outside systemd.
        qunsetenv("NOTIFY_SOCKET");
        qunsetenv("WATCHDOG_USEC");
    }

    // READY once the buttons are set up, with the status of what works; the watchdog fed from
    // the event loop at a third of its time, and not at all while the loop is held.
    void readyStatusAndWatchdog()
    {
        QTemporaryDir dir;
        NotifySocket socket(dir.filePath("notify"));
        QVERIFY(socket.bound());
        qputenv("NOTIFY_SOCKET", dir.filePath("notify").toLocal8Bit());
        // 300000 µs is 300 ms, so feeds come every 100 ms and three need about 300 ms.
        qputenv("WATCHDOG_USEC", "300000");
        auto *gpio = new FakeGpio;
        PushButtons buttons(std::unique_ptr<GpioAccess>(gpio), fourLines());
        for (int i = 0; i < 3; ++i)
            gpio->level(i, false);
        ServiceNotifier notifier(nullptr, &buttons, nullptr);
        notifier.started();
        QTRY_VERIFY_WITH_TIMEOUT(socket.count("READY=1") == 1, 5000);
        QVERIFY2(socket.messages.filter("READY=1").at(0).contains("STATUS=buttons: 3 of 4 read"),
                 qPrintable(socket.messages.join(" | ")));
        QTRY_VERIFY_WITH_TIMEOUT(socket.count("WATCHDOG=1") >= 3, 5000);
        // A line read later shows in the status.
        gpio->level(3, false);
        QTRY_VERIFY_WITH_TIMEOUT(socket.count("STATUS=buttons: 4 of 4 read") == 1, 5000);
        // A hung loop feeds nothing.
        QCoreApplication::processEvents();
        const int fed = socket.count("WATCHDOG=1");
        QThread::msleep(400);
        QCOMPARE(socket.count("WATCHDOG=1"), fed);
        notifier.stopping();
        QTRY_VERIFY_WITH_TIMEOUT(socket.count("STOPPING=1") == 1, 5000);
        QCOMPARE(socket.count("READY=1"), 1);
    }

    // Outside systemd nothing is sent and nothing is fed.
    void nothingOutsideSystemd()
    {
        QTemporaryDir dir;
        NotifySocket socket(dir.filePath("notify"));
        // WATCHDOG_USEC is set but NOTIFY_SOCKET is not, so neither READY nor feeds may be sent.
        qputenv("WATCHDOG_USEC", "300000");
        auto *gpio = new FakeGpio;
        PushButtons buttons(std::unique_ptr<GpioAccess>(gpio), fourLines());
        ServiceNotifier notifier(nullptr, &buttons, nullptr);
        notifier.started();
        // Waiting runs the event loop, so any timer feed would have had time to fire.
        QTest::qWait(400);
        notifier.stopping();
        QTest::qWait(50);
        QCOMPARE(socket.messages, QStringList());
        // The status is still built: no line has a level, so 0 of 4.
        QCOMPARE(notifier.status(), QString("buttons: 0 of 4 read"));
    }
};

QTEST_GUILESS_MAIN(TestServiceNotifier)
#include "tst_servicenotifier.moc"
