#include "ProgramLock.h"

#include <QDir>

ProgramLock::ProgramLock(const QString &folder)
    : m_lock(QDir(folder).filePath(QStringLiteral("program.lock")))
{
    QDir().mkpath(folder);
    // Never stale by age: only a holder that is gone gives it up.
    m_lock.setStaleLockTime(0);
    m_held = m_lock.tryLock(0);
    if (m_held)
        return;
    qint64 pid = 0;
    QString host;
    QString program;
    if (m_lock.error() == QLockFile::LockFailedError && m_lock.getLockInfo(&pid, &host, &program))
        m_holder = QStringLiteral("%1 (process %2 on %3)").arg(program).arg(pid).arg(host);
    else
        m_holder = QStringLiteral("a lock that cannot be made in %1").arg(folder);
}
