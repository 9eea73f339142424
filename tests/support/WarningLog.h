/*
 * Collects warning texts into one static list while an instance lives: the list is cleared at
 * construction and the previous handler is restored at destruction, and other message types are
 * not collected.
 */
#pragma once

#include <QStringList>
#include <QtGlobal>

// The warnings logged while an instance lives.
class WarningLog
{
public:
    WarningLog()
    {
        lines().clear();
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
            if (type == QtWarningMsg)
                lines() << text;
        });
    }
    ~WarningLog() { qInstallMessageHandler(m_previous); }
    static QStringList &lines()
    {
        static QStringList all;
        return all;
    }

private:
    QtMessageHandler m_previous;
};
