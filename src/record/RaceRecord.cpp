/*
 * Turns lamp events, operator texts and feed data into rows for RecordStore, each stamped with the
 * wall time, the feed's age and the context kept in m_context. A 100 ms timer shows the hold that
 * runs from the fourth red, or a rolling start, to lights-out. The object keeps today's last
 * starts for the panel and turns the store's signals into properties and notices that the operator
 * acknowledges. saveDay() has the store read a day's rows and RecordExporter write them, and the
 * result comes back through finishExport().
 */
#include "RaceRecord.h"

#include <QCoreApplication>
#include <QDir>
#include <QSysInfo>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QVariantMap>

#include "RecordCsv.h"

#include <algorithm>

namespace {

// The QSettings key under which setHoldLimitMs() stores the limit and the constructor reads it
// back.
const QString holdLimitKey = QStringLiteral("record/holdLimitMs");
const QString fileName = QStringLiteral("race-record.sqlite");
const QString feedSource = QStringLiteral("feed");

// An empty folder means the program's writable AppDataLocation.
QString dataFolder(const QString &folder)
{
    return folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : folder;
}

// The feed's "no flag yet" is six blanks.
QString flagText(const QJsonObject &runData)
{
    // Trimmed so the feed's six blanks compare as an empty string.
    return runData.value(QLatin1String("flagState")).toString().trimmed();
}

} // namespace

// The program's data folder, the store's default size limit and the system clocks.
RaceRecord::RaceRecord(QObject *parent)
    : RaceRecord(QString(), RecordStore::defaultMaxBytes, RecordClock::system(), parent)
{
}

RaceRecord::RaceRecord(const QString &folder, qint64 maxBytes, RecordClock clock, QObject *parent,
                       int maxPendingRows, int maxRowsPerDay)
    : QObject(parent)
    , m_clock(std::move(clock))
    , m_store(QDir(dataFolder(folder)).filePath(fileName), maxBytes, maxPendingRows, maxRowsPerDay)
{
    m_context.host = QSysInfo::machineHostName();
    m_context.program = QCoreApplication::applicationName();
    // Old days go at start and once a day; the store is told the date, so that only this
    // thread reads the clock.
    m_retentionTimer.setInterval(retentionIntervalMs);
    // The store gets the date from this object's clock, so old days are judged by the same clock
    // that stamps rows.
    connect(&m_retentionTimer, &QTimer::timeout, this, [this] { m_store.retain(today()); });
    m_retentionTimer.start();

    // Read once. defaultHoldLimitMs applies when the key was never set.
    m_holdLimitMs = QSettings().value(holdLimitKey, defaultHoldLimitMs).toInt();
    m_holdTimer.setInterval(holdTickMs);
    connect(&m_holdTimer, &QTimer::timeout, this, &RaceRecord::tick);
    // A commit shows that the disk takes rows again, so any shown write error is cleared.
    connect(&m_store, &RecordStore::committed, this, [this](qint64 sequence) {
        setWriteError(QString());
        emit committed(sequence);
    });
    // What the operator must see stays on the panel until acknowledged; the state (the error,
    // the rows waiting, the rows lost) as long as it lasts.
    connect(&m_store, &RecordStore::failed, this, [this](const QString &message) {
        setWriteError(message);
        notice(tr("Протокол не записывается: %1. Строки ждут в памяти.").arg(message));
    });
    connect(&m_store, &RecordStore::resumed, this, [this](int rows) {
        setWriteError(QString());
        notice(tr("Запись протокола возобновлена, записано строк из памяти: %1.").arg(rows));
    });
    connect(&m_store, &RecordStore::pendingRowsChanged, this, [this](int rows) {
        // Re-emits only when the count actually changes.
        if (rows == m_pendingRows)
            return;
        m_pendingRows = rows;
        emit pendingRowsChanged();
    });
    connect(&m_store, &RecordStore::rowsLost, this, [this](qint64 count, qint64 total) {
        // `count` is what was just lost and `total` the running total. A notice is given only for
        // new losses, while the property follows the total.
        if (count > 0)
            notice(tr("Строки протокола потеряны: %1 (всего %2).").arg(count).arg(total));
        if (total != m_rowsLost) {
            m_rowsLost = total;
            emit rowsLostChanged();
        }
    });
    connect(&m_store, &RecordStore::setAside, this, [this](const QString &aside, const QString &why) {
        notice(tr("Файл протокола непригоден (%1): он переименован в %2, начат новый.").arg(why, aside));
    });
    connect(&m_store, &RecordStore::fileGone, this, [this](bool copied) {
        notice(copied ? tr("Папка протокола была удалена: протокол записан заново из открытого файла.")
                      : tr("Папка протокола была удалена: начат новый протокол."));
    });
    connect(&m_store, &RecordStore::dayFull, this, [this](const QDate &day) {
        notice(tr("Протокол дня %1 достиг предела: дальнейшие строки дня не записываются, их число отмечено.")
                   .arg(day.toString(Qt::ISODate)));
    });
    connect(&m_exporter, &RecordExporter::written, this,
            [this](const QString &path, int rows, int starts, const QString &error) {
                finishExport(path, rows, starts, error);
            });

    // The store opens the file with the first thing asked of it: only now, with everything it
    // says connected.
    m_store.retain(today());
    // Today's starts of earlier runs, read in the background; the ones recorded meanwhile
    // are newer and stay at the end.
    m_store.loadLastStartsOfDay(today(), lastStartsShown, this, [this](const QVector<RecordRow> &rows) {
        // Rows loaded from earlier runs go before those recorded since construction.
        if (rows.isEmpty())
            return;
        m_starts = rows + m_starts;
        // Keeps the newest ten: 8 loaded and 4 recorded make 12, and the first 2 go.
        if (m_starts.size() > lastStartsShown)
            m_starts.remove(0, m_starts.size() - lastStartsShown);
        emit lastStartsChanged();
    });
}

RaceRecord::~RaceRecord() = default;

void RaceRecord::recordLampEvent(const LampEvent &event)
{
    // The origin's text becomes the source column of every row this event writes.
    const QString source = event.origin.recordText();
    switch (event.kind) {
    case LampEvent::LampTestStarted:
        write(RecordKind::LampTest, QString(), source);
        break;
    case LampEvent::LampTestEnded:
        write(RecordKind::LampTestEnd, QString(), source);
        break;
    case LampEvent::StandingStart:
        // Remembered so that the later LightsOut row can say which kind of start it was.
        m_start = StartKind::Standing;
        write(RecordKind::StandingStart, QString(), source);
        break;
    case LampEvent::RollingStart:
        m_start = StartKind::Rolling;
        write(RecordKind::RollingStart, QString(), source);
        // A rolling start begins the hold at once. A standing start waits for the fourth red
        // below.
        if (!m_holding)
            beginHold();
        break;
    case LampEvent::RedLit:
        write(RecordKind::Red, QString::number(event.red), source);
        if (event.red == 4 && !m_holding)
            beginHold();
        break;
    case LampEvent::LightsOut: {
        // With no start announced (None), the row says "standing".
        const QString detail =
            m_start == StartKind::Rolling ? QStringLiteral("rolling") : QStringLiteral("standing");
        if (m_holding)
            endHold();
        // The hold shown and recorded is the one the event carries, not the timer's count.
        m_holdMs = int(event.holdMs);
        emit holdMsChanged();
        m_start = StartKind::None;
        // A Start row also goes to the panel's list through write().
        write(RecordKind::Start, detail, source, event.holdMs);
        break;
    }
    case LampEvent::Reset:
        // A reset ends any hold without writing a start row.
        if (m_holding)
            endHold();
        m_start = StartKind::None;
        write(RecordKind::Reset, QString(), source);
        break;
    case LampEvent::YellowOn:
        m_yellow = true;
        write(RecordKind::YellowOn, QString(), source);
        break;
    case LampEvent::YellowOff:
        m_yellow = false;
        write(RecordKind::YellowOff, QString(), source);
        break;
    case LampEvent::StartIgnored:
        // Nothing changed on the lamps: the start and its hold go on.
        write(RecordKind::StartIgnored, event.rolling ? QStringLiteral("rolling") : QStringLiteral("standing"),
              source);
        break;
    }
}

void RaceRecord::recordGantryMs(qint64 sequence, qint64 ms)
{
    // Sequence 0 is what lastSequence() returns before any row, so it and negative values are
    // ignored.
    if (sequence > 0)
        m_store.setGantryMs(sequence, ms);
}

void RaceRecord::recordText(const QString &text, const ActionOrigin &origin)
{
    write(RecordKind::Text, text, origin.recordText());
}

void RaceRecord::recordText(const QString &text, int origin)
{
    // QML passes the origin as a plain number.
    recordText(text, ActionOrigin::fromNumber(origin));
}

void RaceRecord::recordRunStart(const QString &name)
{
    // Every following row carries this run name until recordFeedReset() clears it.
    m_context.runName = name;
    write(RecordKind::Run, name, feedSource);
}

void RaceRecord::recordFeedReset()
{
    m_context.runName.clear();
    write(RecordKind::FeedReset, QString(), feedSource);
}

void RaceRecord::setUnitConnected(bool connected)
{
    m_context.unitConnected = connected ? 1 : 0;
}

void RaceRecord::setFeed(const QJsonObject &runData)
{
    // Monotonic time of the latest feed data, from which each row's feedAgeMs is derived.
    m_feedAtMs = m_clock.monotonicMs();
    m_context.feedTimeOfDay = runData.value(QLatin1String("timeOfDay")).toString();
    m_context.feedElapsed = runData.value(QLatin1String("elapsedTime")).toString();
    const QString flag = flagText(runData);
    // The time of day and elapsed time only update the context. A changed flag also writes a row.
    if (flag != m_context.flag) {
        m_context.flag = flag;
        write(RecordKind::Flag, flag, feedSource);
    }
}

void RaceRecord::write(RecordKind::Kind kind, const QString &detail, const QString &source, qint64 holdMs)
{
    const QDateTime now = m_clock.wall();
    // Starts from a copy of the context, so the row carries the feed's values, the run, the host,
    // the program and the unit's connection as they are now.
    RecordRow row = m_context;
    row.epochMs = now.toMSecsSinceEpoch();
    row.utcOffsetSeconds = now.offsetFromUtc();
    row.source = source;
    row.kind = RecordKind::text(kind);
    row.detail = detail;
    row.holdMs = holdMs;
    // -1 before any feed data. A feed at 5000 ms and a row at 5300 ms give 300.
    row.feedAgeMs = m_feedAtMs >= 0 ? m_clock.monotonicMs() - m_feedAtMs : -1;
    // Yellow is filled in only on start rows. Other rows keep whatever the context holds for it.
    if (kind == RecordKind::Start || kind == RecordKind::StandingStart || kind == RecordKind::RollingStart)
        row.yellow = m_yellow ? 1 : 0;
    // The store's sequence number is kept for recordGantryMs().
    m_lastSequence = m_store.append(row);
    if (kind == RecordKind::Start)
        addStart(row);
}

void RaceRecord::beginHold()
{
    // Measured on the monotonic clock, so a wall-clock change does not bend the hold.
    m_holdStartMs = m_clock.monotonicMs();
    m_holding = true;
    // The display starts from 0 before the first tick.
    m_holdMs = 0;
    m_holdTimer.start();
    emit holdMsChanged();
    emit holdingChanged();
}

void RaceRecord::endHold()
{
    m_holdTimer.stop();
    m_holding = false;
    emit holdingChanged();
}

void RaceRecord::tick()
{
    // Time since beginHold(), refreshed every holdTickMs while the timer runs.
    m_holdMs = int(m_clock.monotonicMs() - m_holdStartMs);
    emit holdMsChanged();
}

void RaceRecord::addStart(const RecordRow &row)
{
    // Only today's: the list empties itself overnight at the next start.
    const QDate day = row.day();
    // Starts from other days are dropped before today's is added.
    m_starts.erase(std::remove_if(m_starts.begin(), m_starts.end(),
                                  [&day](const RecordRow &start) { return start.day() != day; }),
                   m_starts.end());
    m_starts.append(row);
    // At most ten are shown: the oldest goes.
    if (m_starts.size() > lastStartsShown)
        m_starts.removeFirst();
    emit lastStartsChanged();
}

QVariantList RaceRecord::lastStarts() const
{
    QVariantList list;
    for (const RecordRow &row : m_starts) {
        // The keys the panel reads for each start.
        list.append(QVariantMap{
            {QStringLiteral("time"), row.isoTime()},
            {QStringLiteral("kind"), row.detail},
            {QStringLiteral("holdMs"), row.holdMs},
            {QStringLiteral("flag"), row.flag},
            {QStringLiteral("runName"), row.runName},
        });
    }
    return list;
}

void RaceRecord::setHoldLimitMs(int ms)
{
    // Non-positive or unchanged values are ignored. An accepted value is stored in QSettings, so
    // it lasts across runs.
    if (ms == m_holdLimitMs || ms <= 0)
        return;
    m_holdLimitMs = ms;
    QSettings().setValue(holdLimitKey, ms);
    emit holdLimitMsChanged();
}

QString RaceRecord::dayCsv(const QDate &day)
{
    // Reads the rows from the store synchronously. An invalid day means today.
    return RecordCsv::document(m_store.rowsOfDay(day.isValid() ? day : today()));
}

QString RaceRecord::exportPath(const QDate &day, const QString &folder) const
{
    // With no folder given, the file goes next to the database, named race-record-<ISO date>.csv.
    const QString target = folder.isEmpty() ? QFileInfo(m_store.path()).absolutePath() : folder;
    return QDir(target).filePath(QStringLiteral("race-record-%1.csv").arg(day.toString(Qt::ISODate)));
}

QString RaceRecord::exportDay(const QDate &day, const QString &folder)
{
    const QDate which = day.isValid() ? day : today();
    const QString path = exportPath(which, folder);
    // writeFile returns an error text, so an empty result means the file was written and the path
    // is returned.
    return RecordExporter::writeFile(m_store.rowsOfDay(which), path).isEmpty() ? path : QString();
}

void RaceRecord::saveDay(const QDate &day, const QString &folder)
{
    // One export at a time: a call during an export is ignored and emits nothing.
    if (m_exporting)
        return;
    m_exporting = true;
    emit exportingChanged();
    const QDate which = day.isValid() ? day : today();
    // Kept so that finishExport() counts the panel's starts of the same day.
    m_exportDay = which;
    const QString path = exportPath(which, folder);
    RecordExporter *exporter = &m_exporter;
    // The store reads the day's rows and hands them to the exporter, which writes them to the
    // path; its written signal leads to finishExport().
    m_store.loadRowsOfDay(which, exporter,
                          [exporter, path](const QVector<RecordRow> &rows) { exporter->write(rows, path); });
}

void RaceRecord::finishExport(const QString &path, int rows, int starts, const QString &error)
{
    const QDate day = m_exportDay;
    // The panel's starts of that day must all be in the file, or it is not "saved".
    const int listed = int(std::count_if(m_starts.begin(), m_starts.end(),
                                         [&day](const RecordRow &start) { return start.day() == day; }));
    m_exporting = false;
    m_exportSaved = error.isEmpty() && starts >= listed;
    if (!error.isEmpty())
        m_exportStatus = tr("Протокол дня не сохранён: %1").arg(error);
    else if (!m_exportSaved)
        m_exportStatus = tr("Сохранено не всё: в файле %1 строк и %2 стартов, на панели стартов %3: %4")
                             .arg(rows).arg(starts).arg(listed).arg(path);
    else
        m_exportStatus = tr("Сохранено строк: %1 в %2").arg(rows).arg(path);
    emit exportingChanged();
    // The path is empty on error; the row count and the saved flag go out either way.
    emit exported(error.isEmpty() ? path : QString(), rows, m_exportSaved);
}

void RaceRecord::acknowledgeNotices()
{
    // No signal when there is nothing to acknowledge.
    if (m_notices.isEmpty())
        return;
    m_notices.clear();
    emit noticesChanged();
}

void RaceRecord::notice(const QString &text)
{
    // A notice equal to the last one is dropped, so a repeating failure does not fill the list.
    // Only the newest twenty are kept.
    if (!m_notices.isEmpty() && m_notices.last() == text)
        return;
    m_notices.append(text);
    if (m_notices.size() > noticesKept)
        m_notices.removeFirst();
    emit noticesChanged();
}

void RaceRecord::setWriteError(const QString &message)
{
    // Emits only on a change, so repeated commits do not signal again.
    if (message == m_writeError)
        return;
    m_writeError = message;
    emit writeErrorChanged();
}

QDate RaceRecord::today() const
{
    // Today is taken from the record's wall clock, the same one that stamps rows, so a test clock
    // also sets the date.
    return m_clock.wall().date();
}
