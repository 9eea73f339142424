#pragma once

#include <QLockFile>
#include <QString>

// One operator program a data folder: a second one would write the same race record and answer
// the same unit, and the stewards could not tell whose starts reached it. Held while the
// program runs; a program that died leaves a lock the next one takes over.
class ProgramLock
{
public:
    explicit ProgramLock(const QString &folder);

    bool held() const { return m_held; }
    // Who holds it, when this program does not: "lumetra-operator (process 812 on box-1)".
    QString holder() const { return m_holder; }

private:
    QLockFile m_lock;
    bool m_held = false;
    QString m_holder;
};
