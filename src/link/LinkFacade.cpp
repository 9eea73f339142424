#include "LinkFacade.h"

#include <QThread>

#include "LinkEnd.h"

LinkFacade::LinkFacade(QObject *parent)
    : QObject(parent)
{
    m_clock.start();
    m_textTimer.setSingleShot(true);
    connect(&m_textTimer, &QTimer::timeout, this, &LinkFacade::runTexts);
}

void LinkFacade::attach(LinkEnd *end)
{
    m_end = end;
    setKeyed(end->keyed());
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
    if (m_keyed == keyed)
        return;
    m_keyed = keyed;
    emit keyedChanged();
}

// The screen runs the call before the signal returns.
void LinkFacade::runCall(const QString &call)
{
    m_end->callTaken();
    m_answering = true;
    emit runQmlFunc(call);
    m_answering = false;
}

void LinkFacade::textWaiting()
{
    if (m_textTimer.isActive())
        return;
    const qint64 waitNs = m_textNotBeforeNs - m_clock.nsecsElapsed();
    if (waitNs > 0)
        m_textTimer.start(int(waitNs / 1000000) + 1);
    else
        runTexts();
}

// The operator's own actions come first: however fast texts arrive, they cost the screen at
// most its share, and what waits meanwhile is only the newest.
void LinkFacade::runTexts()
{
    bool moreWaiting = false;
    const QStringList batch = m_end->takeTexts(&moreWaiting);
    const qint64 startNs = m_clock.nsecsElapsed();
    for (const QString &call : batch)
        runCall(call);
    const qint64 endNs = m_clock.nsecsElapsed();
    m_textNotBeforeNs = endNs + textCostFactor * (endNs - startNs);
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
