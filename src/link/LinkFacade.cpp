#include "LinkFacade.h"

#include <QThread>

#include <utility>

#include "ClockTimer.h"
#include "LinkEnd.h"
#include "LinkMessages.h"

LinkFacade::LinkFacade(QObject *parent)
    : QObject(parent)
{
    m_workTimer.start();
}

LinkFacade::~LinkFacade() = default;

void LinkFacade::attach(LinkEnd *end)
{
    m_end = end;
    setKeyed(end->keyed());
    m_textTimer.reset(end->clock().createTimer());
    m_textTimer->setSingleShot(true);
    connect(m_textTimer.get(), &ClockTimer::timeout, this, &LinkFacade::runTexts);
    connect(end, &LinkEnd::runQmlFunc, this, &LinkFacade::runCall);
    connect(end, &LinkEnd::textWaiting, this, &LinkFacade::textWaiting);
    connect(end, &LinkEnd::portBusy, this, &LinkFacade::setBusyPort);
    // The answer comes back after any portBusy that the report queues.
    QMetaObject::invokeMethod(
        end,
        [this, end] {
            end->reportPortState();
            QMetaObject::invokeMethod(this, [this] {
                m_portKnown = true;
                emit portKnownChanged();
            });
        },
        Qt::AutoConnection);
}

void LinkFacade::setBusyPort(int port)
{
    m_busyPort = port;
    emit busyPortChanged();
}

void LinkFacade::setKeyed(bool keyed)
{
    if (std::exchange(m_keyed, keyed) != keyed)
        emit keyedChanged();
}

// The screen runs the call before the signal returns.
void LinkFacade::runCall(const QString &call)
{
    m_end->callTaken();
    m_answering = true;
    const int zero = call.indexOf(QChar(0));
    if (zero < 0)
        emit runQmlFunc(call);
    else
        emit runQmlFunc(call.left(zero), call.mid(zero + 1) == QLatin1String(LinkMessages::pushButtonMark));
    m_answering = false;
    emit callRan();
}

void LinkFacade::textWaiting()
{
    if (m_textTimer->isActive())
        return;
    const qint64 waitMs = m_textNotBeforeMs - m_end->clock().nowMs();
    if (waitMs > 0)
        m_textTimer->start(int(waitMs));
    else
        runTexts();
}

// The operator's own actions come first: however fast texts arrive, they cost the screen at
// most its share, and what waits meanwhile is only the newest.
void LinkFacade::runTexts()
{
    bool moreWaiting = false;
    const QStringList batch = m_end->takeTexts(&moreWaiting);
    const qint64 startNs = m_workTimer.nsecsElapsed();
    for (const QString &call : batch)
        runCall(call);
    const qint64 tookNs = m_workTimer.nsecsElapsed() - startNs;
    // Rounded up: a text that took any time at all makes the next one wait a little.
    m_textNotBeforeMs = m_end->clock().nowMs() + (textCostFactor * tookNs + 999999) / 1000000;
    if (moreWaiting)
        textWaiting();
}

bool LinkFacade::answering() const
{
    return m_answering && QThread::currentThread() == thread();
}

void LinkFacade::sendCommand(const QString &val)
{
    if (!m_end)
        return;
    if (answering())
        m_end->sendAnswer(val);
    else
        m_end->sendCommand(val);
}
