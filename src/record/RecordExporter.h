#pragma once

#include <QObject>
#include <QString>
#include <QVector>

#include "RecordRow.h"
#include "WorkerThread.h"

// Writes a day of the race record as CSV on a thread of its own, so that a press on the screen
// never waits for a long day to be formatted and written.
class RecordExporter : public QObject
{
    Q_OBJECT

public:
    RecordExporter();
    ~RecordExporter() override;

    // Any thread; the file is written on the exporter's thread and reported by written().
    void write(const QVector<RecordRow> &rows, const QString &path);

    // On the calling thread: the CSV with its byte order mark to `path`, replacing it whole
    // or not at all. Returns the error, empty when written.
    static QString writeFile(const QVector<RecordRow> &rows, const QString &path);

signals:
    // `rows` rows, `starts` of them starts; `error` empty when the file is written.
    void written(const QString &path, int rows, int starts, const QString &error);

private:
    void setUp();
    void tearDown();

    WorkerThread m_thread; // last: see WorkerThread
};
