#include "LinkFacade.h"

#include <QThread>

#include "LinkEnd.h"

void LinkFacade::attach(LinkEnd *end)
{
    m_end = end;
    setKeyed(end->keyed());
    connect(end, &LinkEnd::runQmlFunc, this, &LinkFacade::runCall);
    connect(end, &LinkEnd::portBusy, this, &LinkFacade::setBusyPort);
    QMetaObject::invokeMethod(end, [end] { end->reportPortState(); }, Qt::AutoConnection);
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
