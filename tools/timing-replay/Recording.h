#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A recorded result stream cut into timed pieces. Plain recordings advance one second at each
// heartbeat record ($F); recordings whose lines start with a millisecond offset ("<ms> <record>")
// follow those offsets.
struct Recording
{
    struct Piece
    {
        qint64 atMs;
        QByteArray bytes;
    };

    QList<Piece> pieces;
    bool timestamped = false;
    qint64 lengthMs = 0;

    // Returns an empty text on success, else what went wrong.
    static QString load(const QString &path, Recording &out);
    static Recording parse(const QByteArray &content);
};
