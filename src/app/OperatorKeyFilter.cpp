/*
 * Watches one window's key events: Escape and F1 to F6 are always swallowed and announced once per
 * physical press, while Return and Enter reach the focused item only on a physical press. The
 * repeat guard is cleared whenever the window or the focus changes.
 */
#include "OperatorKeyFilter.h"

#include <QKeyEvent>
#include <QWindow>

namespace {

bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

OperatorKeyFilter::~OperatorKeyFilter()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

void OperatorKeyFilter::setWindow(QWindow *window)
{
    if (m_window == window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    // Keys held in the previous window will never be released here, so the guard starts empty.
    m_guard.reset();
    if (m_window)
        m_window->installEventFilter(this);
    emit windowChanged();
}

bool OperatorKeyFilter::isOperatorKey(int key)
{
    return key == Qt::Key_Escape || (key >= Qt::Key_F1 && key <= Qt::Key_F6);
}

bool OperatorKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        const int code = key->key();
        if (!isOperatorKey(code) && !isEnter(code))
            return false;
        const bool physical = m_guard.press(code, qint64(key->timestamp()), key->isAutoRepeat());
        // A repeated Enter is swallowed, while its first press goes on to the focused item.
        if (isEnter(code))
            return !physical;
        if (physical)
            emit operatorKey(code);
        return true;
    }
    case QEvent::KeyRelease: {
        auto *key = static_cast<QKeyEvent *>(event);
        const int code = key->key();
        if (!isOperatorKey(code) && !isEnter(code))
            return false;
        m_guard.release(code, qint64(key->timestamp()), key->isAutoRepeat());
        // An operator key's release is taken like its press, but Enter's release still reaches the
        // focus.
        return isOperatorKey(code);
    }
    case QEvent::FocusOut:
        // The releases of keys held now go elsewhere.
        m_guard.reset();
        return false;
    default:
        return false;
    }
}
