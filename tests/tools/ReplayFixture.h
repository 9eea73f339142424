#pragma once

#include <QByteArray>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QStringList>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "ProgramUnderTest.h"

// timing-replay (TIMING_REPLAY, from the test's build) on a free loopback port, serving a
// recording of the test's own or one given; stopped when the fixture goes.
struct ReplayFixture
{
    QTemporaryDir dir;
    QProcess replay;
    quint16 port = 0;

    ~ReplayFixture() { ProgramUnderTest::stop(replay); }

    // Options, then the recording file as the last argument; false when it did not come up.
    bool start(const QStringList &args)
    {
        port = ProgramUnderTest::startReplay(replay, QStringLiteral(TIMING_REPLAY), args);
        return port != 0;
    }

    // Writes the recording into the fixture's folder and replays it.
    bool start(const QByteArray &recording, const QStringList &options = {})
    {
        const QString path = dir.filePath(QStringLiteral("recording.txt"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(recording) != recording.size())
            return false;
        file.close();
        return start(options + QStringList{path});
    }

    bool connect(QTcpSocket &client) const
    {
        client.connectToHost(QHostAddress::LocalHost, port);
        return client.waitForConnected(5000);
    }
};
