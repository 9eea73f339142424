#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

#include "KeyRepeatGuard.h"

// The operator's keys, for the whole window whatever has the focus: Escape and F1 to F6 are
// taken here (a field being edited types nothing of them) and said once per physical press as
// operatorKey; Return and Enter go on to what has the focus, but only their first press, so that
// a held Enter shows a text once. What a held key repeats is KeyRepeatGuard's decision.
class OperatorKeyFilter : public QObject
{
    Q_OBJECT
    // The window whose keys these are (Window.window in QML).
    Q_PROPERTY(QWindow *window READ window WRITE setWindow NOTIFY windowChanged)

public:
    using QObject::QObject;
    ~OperatorKeyFilter() override;

    QWindow *window() const { return m_window; }
    void setWindow(QWindow *window);

    // Whether the filter takes `key` as an operator's key.
    static bool isOperatorKey(int key);

signals:
    void windowChanged();
    // One physical press of Escape or F1 to F6.
    void operatorKey(int key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWindow> m_window;
    KeyRepeatGuard m_guard;
};
