#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <memory>

class ClockTimer;
class LinkEnd;

// One end of the link as the screen sees it (the QML type LinkFacade): the port state, the calls
// the other end makes, and the commands the screen sends. Unlike the worker (LinkEnd) it owns no
// socket and decides nothing about the peer: it only carries calls across the threads and gives
// remote texts their share of the screen's time. Lives on the screen's thread. While the
// screen runs a call of the other end, what it sends from that thread is an answer to it.
class LinkFacade : public QObject
{
    Q_OBJECT
    // The receive port when it could not be bound, else 0.
    Q_PROPERTY(int busyPort READ busyPort NOTIFY busyPortChanged)
    // Whether the link runs with a key; without one any host on the network can speak for the
    // other end.
    Q_PROPERTY(bool keyed READ keyed NOTIFY keyedChanged)

public:
    explicit LinkFacade(QObject *parent = nullptr);
    ~LinkFacade() override;

    // A remote text takes at most a share of 1 / (1 + this) of the screen's time: the next one
    // waits this many times as long as the last one took.
    static constexpr int textCostFactor = 3;

    int busyPort() const { return m_busyPort; }
    // Whether the worker has said how its port bind went (busyPort holds the answer).
    bool portKnown() const { return m_portKnown; }
    bool keyed() const { return m_keyed; }

    Q_INVOKABLE virtual void sendCommand(const QString &val);

signals:
    // A call of the other end; `pushButton`: the other end's own push-button caused it (only a
    // unit says so, of its buttons' echoes).
    void runQmlFunc(QString func, bool pushButton = false);
    // The screen has run the call runQmlFunc handed it: what it changed is all done.
    void callRan();
    void busyPortChanged();
    void keyedChanged();
    void portKnownChanged();

protected:
    // Follows a worker: its calls, its port state. The worker outlives the connections: both
    // are members of the derived facade.
    void attach(LinkEnd *end);
    void setBusyPort(int port);
    void setKeyed(bool keyed);
    // Whether a send now answers the other end.
    bool answering() const;

private:
    void runCall(const QString &call);
    // A text waits: run it now, or once the last one's cost has been waited out.
    void textWaiting();
    void runTexts();

    LinkEnd *m_end = nullptr;
    int m_busyPort = 0;
    bool m_portKnown = false;
    bool m_keyed = false;
    bool m_answering = false;
    // How long a batch of texts took the screen: real work, measured, not waited for.
    QElapsedTimer m_workTimer;
    // When the next text may run, on the end's clock.
    qint64 m_textNotBeforeMs = 0;
    std::unique_ptr<ClockTimer> m_textTimer;
};
