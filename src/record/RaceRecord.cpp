#include "RaceRecord.h"

#include <QDir>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QVariantMap>

#include "RecordCsv.h"

namespace {

const QString holdLimitKey = QStringLiteral("record/holdLimitMs");
const QString fileName = QStringLiteral("race-record.sqlite");
const QString feedSource = QStringLiteral("feed");

QString dataFolder(const QString &folder)
{
    return folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : folder;
}

// The feed's "no flag yet" is six blanks.
QString flagText(const QJsonObject &runData)
{
    return runData.value(QLatin1String("flagState")).toString().trimmed();
}

} // namespace

RaceRecord::RaceRecord(QObject *parent)
    : RaceRecord(QString(), RecordStore::defaultMaxBytes, RecordClock::system(), parent)
{
}

RaceRecord::RaceRecord(const QString &folder, qint64 maxBytes, RecordClock clock, QObject *parent)
    : QObject(parent)
    , m_clock(std::move(clock))
    , m_store(QDir(dataFolder(folder)).filePath(fileName), maxBytes)
{
    // Old days go at start and once a day; the store is told the date, so that only this
    // thread reads the clock.
    m_store.retain(today());
    m_retentionTimer.setInterval(retentionIntervalMs);
    connect(&m_retentionTimer, &QTimer::timeout, this, [this] { m_store.retain(today()); });
    m_retentionTimer.start();

    m_holdLimitMs = QSettings().value(holdLimitKey, defaultHoldLimitMs).toInt();
    m_holdTimer.setInterval(holdTickMs);
    connect(&m_holdTimer, &QTimer::timeout, this, &RaceRecord::tick);
    connect(&m_store, &RecordStore::committed, this, [this](qint64 sequence) {
        if (!m_writeError.isEmpty()) {
            m_writeError.clear();
            emit writeErrorChanged();
        }
        emit committed(sequence);
    });
    connect(&m_store, &RecordStore::failed, this, [this](const QString &message) {
        m_writeError = message;
        emit writeErrorChanged();
    });

    // Today's starts of earlier runs, read in the background; the ones recorded meanwhile
    // are newer and stay at the end.
    m_store.loadLastStartsOfDay(today(), lastStartsShown, this, [this](const QVector<RecordRow> &rows) {
        if (rows.isEmpty())
            return;
        m_starts = rows + m_starts;
        if (m_starts.size() > lastStartsShown)
            m_starts.remove(0, m_starts.size() - lastStartsShown);
        emit lastStartsChanged();
    });
}

RaceRecord::~RaceRecord() = default;

void RaceRecord::recordLampEvent(const LampEvent &event)
{
    const QString source = event.origin.recordText();
    switch (event.kind) {
    case LampEvent::LampTestStarted:
        write(RecordKind::LampTest, QString(), source);
        break;
    case LampEvent::LampTestEnded:
        write(RecordKind::LampTestEnd, QString(), source);
        break;
    case LampEvent::StandingStart:
        m_start = StartKind::Standing;
        write(RecordKind::StandingStart, QString(), source);
        break;
    case LampEvent::RollingStart:
        m_start = StartKind::Rolling;
        write(RecordKind::RollingStart, QString(), source);
        if (!m_holding)
            beginHold();
        break;
    case LampEvent::RedLit:
        write(RecordKind::Red, QString::number(event.red), source);
        if (event.red == 4 && !m_holding)
            beginHold();
        break;
    case LampEvent::LightsOut: {
        const QString detail =
            m_start == StartKind::Rolling ? QStringLiteral("rolling") : QStringLiteral("standing");
        if (m_holding)
            endHold();
        m_holdMs = int(event.holdMs);
        emit holdMsChanged();
        m_start = StartKind::None;
        write(RecordKind::Start, detail, source, event.holdMs);
        break;
    }
    case LampEvent::Reset:
        if (m_holding)
            endHold();
        m_start = StartKind::None;
        write(RecordKind::Reset, QString(), source);
        break;
    case LampEvent::YellowOn:
        write(RecordKind::YellowOn, QString(), source);
        break;
    case LampEvent::YellowOff:
        write(RecordKind::YellowOff, QString(), source);
        break;
    case LampEvent::StartIgnored:
        // Nothing changed on the lamps: the start and its hold go on.
        write(RecordKind::StartIgnored, event.rolling ? QStringLiteral("rolling") : QStringLiteral("standing"),
              source);
        break;
    }
}

void RaceRecord::recordText(const QString &text, const ActionOrigin &origin)
{
    write(RecordKind::Text, text, origin.recordText());
}

void RaceRecord::recordText(const QString &text, int origin)
{
    recordText(text, ActionOrigin::fromNumber(origin));
}

void RaceRecord::recordRunStart(const QString &name)
{
    m_runName = name;
    write(RecordKind::Run, name, feedSource);
}

void RaceRecord::setFeed(const QJsonObject &runData)
{
    m_feedTimeOfDay = runData.value(QLatin1String("timeOfDay")).toString();
    m_feedElapsed = runData.value(QLatin1String("elapsedTime")).toString();
    const QString flag = flagText(runData);
    if (flag != m_flag) {
        m_flag = flag;
        write(RecordKind::Flag, flag, feedSource);
    }
}

void RaceRecord::write(RecordKind::Kind kind, const QString &detail, const QString &source, qint64 holdMs)
{
    const QDateTime now = m_clock.wall();
    RecordRow row;
    row.epochMs = now.toMSecsSinceEpoch();
    row.utcOffsetSeconds = now.offsetFromUtc();
    row.source = source;
    row.kind = RecordKind::text(kind);
    row.detail = detail;
    row.holdMs = holdMs;
    row.feedTimeOfDay = m_feedTimeOfDay;
    row.feedElapsed = m_feedElapsed;
    row.flag = m_flag;
    row.runName = m_runName;
    m_store.append(row);
    if (kind == RecordKind::Start)
        addStart(row);
}

void RaceRecord::beginHold()
{
    m_holdStartMs = m_clock.monotonicMs();
    m_holding = true;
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
    m_holdMs = int(m_clock.monotonicMs() - m_holdStartMs);
    emit holdMsChanged();
}

void RaceRecord::addStart(const RecordRow &row)
{
    // Only today's: the list empties itself overnight at the next start.
    const QDate day = row.day();
    m_starts.erase(std::remove_if(m_starts.begin(), m_starts.end(),
                                  [&day](const RecordRow &start) { return start.day() != day; }),
                   m_starts.end());
    m_starts.append(row);
    if (m_starts.size() > lastStartsShown)
        m_starts.removeFirst();
    emit lastStartsChanged();
}

QVariantList RaceRecord::lastStarts() const
{
    QVariantList list;
    for (const RecordRow &row : m_starts) {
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
    if (ms == m_holdLimitMs || ms <= 0)
        return;
    m_holdLimitMs = ms;
    QSettings().setValue(holdLimitKey, ms);
    emit holdLimitMsChanged();
}

QString RaceRecord::dayCsv(const QDate &day)
{
    return RecordCsv::document(m_store.rowsOfDay(day.isValid() ? day : today()));
}

QString RaceRecord::exportDay(const QDate &day, const QString &folder)
{
    const QDate which = day.isValid() ? day : today();
    const QString text = dayCsv(which);
    const QString target = folder.isEmpty() ? QFileInfo(m_store.path()).absolutePath() : folder;
    QDir().mkpath(target);
    const QString path =
        QDir(target).filePath(QStringLiteral("race-record-%1.csv").arg(which.toString(Qt::ISODate)));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    // The byte order mark lets a spreadsheet read the file as UTF-8.
    file.write("\xEF\xBB\xBF");
    file.write(text.toUtf8());
    return file.commit() ? path : QString();
}

QDate RaceRecord::today() const
{
    return m_clock.wall().date();
}
