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
const QString startUpSource = QStringLiteral("start-up");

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

void RaceRecord::noteSource(const QString &source)
{
    m_notedSource = source;
    m_notedAtMs = m_clock.monotonicMs();
}

QString RaceRecord::takeSource(const QString &fallback)
{
    QString source = fallback;
    if (!m_notedSource.isEmpty() && m_clock.monotonicMs() - m_notedAtMs <= sourceValidMs)
        source = m_notedSource;
    m_notedSource.clear();
    return source;
}

void RaceRecord::recordLampTest()
{
    write(QStringLiteral("lamp_test"), QString(), takeSource(startUpSource));
}

void RaceRecord::recordStandingStart()
{
    // The controller puts the reds out before a standing start: that reset, just before, was
    // the same action and took the noted source.
    const bool justOut = !m_lastOutSource.isEmpty()
                         && m_clock.monotonicMs() - m_lastOutMs <= sourceValidMs;
    const QString source = takeSource(justOut ? m_lastOutSource : m_defaultSource);
    // A new standing start while the reds are held puts them out: that was the start.
    if (m_holding)
        lightsOut(source);
    m_startSource = source;
    m_start = StartKind::Standing;
    write(QStringLiteral("standing_start"), QString(), m_startSource);
}

void RaceRecord::recordRollingStart()
{
    const QString source = takeSource(m_defaultSource);
    if (m_holding)
        lightsOut(source);
    m_startSource = source;
    m_start = StartKind::Rolling;
    write(QStringLiteral("rolling_start"), QString(), m_startSource);
    beginHold();
}

void RaceRecord::recordRed(int number)
{
    // The reds of a standing start light by themselves: they are the standing start's.
    const QString source =
        m_start == StartKind::Standing ? m_startSource : takeSource(m_defaultSource);
    write(QStringLiteral("red"), QString::number(number), source);
    if (number == 4 && m_start == StartKind::Standing && !m_holding)
        beginHold();
}

void RaceRecord::recordReset()
{
    lightsOut(takeSource(m_defaultSource));
}

void RaceRecord::lightsOut(const QString &source)
{
    if (m_holding) {
        const qint64 held = m_clock.monotonicMs() - m_holdStartMs;
        const QString detail =
            m_start == StartKind::Rolling ? QStringLiteral("rolling") : QStringLiteral("standing");
        endHold();
        m_holdMs = int(held);
        emit holdMsChanged();
        write(QStringLiteral("start"), detail, source, held);
    } else {
        write(QStringLiteral("reset"), QString(), source);
    }
    m_start = StartKind::None;
    m_lastOutSource = source;
    m_lastOutMs = m_clock.monotonicMs();
}

void RaceRecord::recordYellow(bool on)
{
    write(on ? QStringLiteral("yellow_on") : QStringLiteral("yellow_off"), QString(),
          takeSource(m_defaultSource));
}

void RaceRecord::recordText(const QString &text)
{
    write(QStringLiteral("text"), text, takeSource(m_defaultSource));
}

void RaceRecord::recordRunStart(const QString &name)
{
    m_runName = name;
    write(QStringLiteral("run"), name, feedSource);
}

bool RaceRecord::record(const QString &kind, const QString &detail, const QString &source)
{
    const int red = kind == QLatin1String("red") ? detail.toInt() : 0;
    const bool known = kind == QLatin1String("lamp_test") || kind == QLatin1String("standing_start")
                       || kind == QLatin1String("rolling_start") || (red >= 1 && red <= 4)
                       || kind == QLatin1String("reset") || kind == QLatin1String("yellow_on")
                       || kind == QLatin1String("yellow_off") || kind == QLatin1String("text")
                       || kind == QLatin1String("run");
    if (!known)
        return false;
    if (!source.isEmpty())
        noteSource(source);
    if (kind == QLatin1String("lamp_test"))
        recordLampTest();
    else if (kind == QLatin1String("standing_start"))
        recordStandingStart();
    else if (kind == QLatin1String("rolling_start"))
        recordRollingStart();
    else if (red > 0)
        recordRed(red);
    else if (kind == QLatin1String("reset"))
        recordReset();
    else if (kind == QLatin1String("text"))
        recordText(detail);
    else if (kind == QLatin1String("run"))
        recordRunStart(detail);
    else
        recordYellow(kind == QLatin1String("yellow_on"));
    return true;
}

void RaceRecord::setFeed(const QJsonObject &runData)
{
    m_feedTimeOfDay = runData.value(QLatin1String("timeOfDay")).toString();
    m_feedElapsed = runData.value(QLatin1String("elapsedTime")).toString();
    const QString flag = flagText(runData);
    if (flag != m_flag) {
        m_flag = flag;
        write(QStringLiteral("flag"), flag, feedSource);
    }
}

void RaceRecord::write(const QString &kind, const QString &detail, const QString &source, qint64 holdMs)
{
    const QDateTime now = m_clock.wall();
    RecordRow row;
    row.epochMs = now.toMSecsSinceEpoch();
    row.utcOffsetSeconds = now.offsetFromUtc();
    row.source = source;
    row.kind = kind;
    row.detail = detail;
    row.holdMs = holdMs;
    row.feedTimeOfDay = m_feedTimeOfDay;
    row.feedElapsed = m_feedElapsed;
    row.flag = m_flag;
    row.runName = m_runName;
    m_store.append(row);
    if (kind == QLatin1String("start"))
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
