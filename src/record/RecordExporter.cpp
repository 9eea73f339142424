/*
 * Writes race-record CSV files away from the caller's thread. write() posts a job to the
 * exporter's own thread, which counts the start rows, calls writeFile() and reports the path, the
 * row count, the start count and the error through written(). writeFile() makes the folder, writes
 * the byte order mark, the header and the lines into a QSaveFile, and commits it.
 */
#include "RecordExporter.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

#include "RecordCsv.h"
#include "RecordKind.h"

RecordExporter::RecordExporter()
    : m_thread(QStringLiteral("race-record-export"), this, &RecordExporter::setUp, &RecordExporter::tearDown)
{
}

void RecordExporter::setUp() {}

void RecordExporter::tearDown() {}

RecordExporter::~RecordExporter() = default;

void RecordExporter::write(const QVector<RecordRow> &rows, const QString &path)
{
    QMetaObject::invokeMethod(
        this,
        [this, rows, path] {
            const QString kind = RecordKind::text(RecordKind::Start);
            const int starts = int(std::count_if(rows.begin(), rows.end(),
                                                 [&kind](const RecordRow &row) { return row.kind == kind; }));
            emit written(path, rows.size(), starts, writeFile(rows, path));
        },
        Qt::QueuedConnection);
}

QString RecordExporter::writeFile(const QVector<RecordRow> &rows, const QString &path)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("cannot make the folder %1").arg(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // The byte order mark lets a spreadsheet read the file as UTF-8.
    file.write("\xEF\xBB\xBF");
    file.write(RecordCsv::header().toUtf8());
    for (const RecordRow &row : rows)
        file.write(RecordCsv::line(row).toUtf8());
    // Until the commit the target file is untouched, and a failed commit leaves the old file as it
    // was.
    if (!file.commit())
        return file.errorString();
    return QString();
}
