/*
 * Keeps the four buttons in one static table indexed by Id, and reads every name, object name and
 * label from it. Each public function either looks up one row or gathers one column. The object
 * watches the application for language changes, so that the screen reads screenLabels again, which
 * translates the labels on each read.
 */
#include "OperatorButton.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

struct Row
{
    OperatorButton::Id id;
    const char *name;
    const char *objectName;
    const char *label;
};

// The rows are in Id order, because row() indexes the table by the Id's value.
const Row rows[OperatorButton::count] = {
    {OperatorButton::Reset, "reset", "resetButton", QT_TRANSLATE_NOOP("OperatorButton", "СБРОС")},
    {OperatorButton::Signal, "signal", "yellowSignalButton", QT_TRANSLATE_NOOP("OperatorButton", "СИГНАЛ")},
    {OperatorButton::StandingStart, "standingStart", "standingStartButton",
     QT_TRANSLATE_NOOP("OperatorButton", "СТАРТ С МЕСТА")},
    {OperatorButton::RollingStart, "rollingStart", "rollingStartButton",
     QT_TRANSLATE_NOOP("OperatorButton", "СТАРТ С ХОДА")},
};

const Row &row(OperatorButton::Id id)
{
    // An id outside 0 to count-1 falls back to the first row, Reset.
    return rows[int(id) >= 0 && int(id) < OperatorButton::count ? int(id) : 0];
}

// One column of the table, in button order.
QStringList column(const char *Row::*field)
{
    // Takes a pointer to one of Row's string members and reads that member from each row in turn.
    QStringList all;
    for (const Row &r : rows)
        all << QString::fromLatin1(r.*field);
    return all;
}

QString alternatives(const QStringList &names)
{
    // Example: the names reset and signal give (reset|signal).
    return QLatin1Char('(') + names.join(QLatin1Char('|')) + QLatin1Char(')');
}

} // namespace

OperatorButton::OperatorButton(QObject *parent)
    : QObject(parent)
{
    // A translator installed or removed tells the application at once.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

bool OperatorButton::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::LanguageChange)
        emit labelsChanged();
    // The event still goes on to the application; the filter only listens.
    return QObject::eventFilter(watched, event);
}

QString OperatorButton::name(Id id)
{
    return QString::fromLatin1(row(id).name);
}

QString OperatorButton::objectName(Id id)
{
    return QString::fromLatin1(row(id).objectName);
}

QString OperatorButton::label(Id id)
{
    // Translated on each call, so the translator installed at that moment decides the text;
    // QT_TRANSLATE_NOOP only marked the source text.
    return QCoreApplication::translate("OperatorButton", row(id).label);
}

std::optional<OperatorButton::Id> OperatorButton::fromName(const QString &name)
{
    for (const Row &r : rows) {
        // An exact, case-sensitive match; a name that matches no row gives nullopt.
        if (name == QLatin1String(r.name))
            return r.id;
    }
    return std::nullopt;
}

QStringList OperatorButton::names()
{
    return column(&Row::name);
}

QString OperatorButton::namePattern()
{
    return alternatives(names());
}

QStringList OperatorButton::objectNames()
{
    return column(&Row::objectName);
}

QString OperatorButton::objectNamePattern()
{
    return alternatives(objectNames());
}

QString OperatorButton::objectNameOf(const QString &name) const
{
    const auto id = fromName(name);
    // A name that matches no button gives an empty string.
    return id ? objectName(*id) : QString();
}

QStringList OperatorButton::screenLabels() const
{
    QStringList labels;
    for (const Row &r : rows) {
        QString text = label(r.id);
        // Only the first space becomes a break: the source label СТАРТ С МЕСТА becomes СТАРТ<br>С
        // МЕСТА, and a label without a space stays as it is.
        const int space = text.indexOf(QLatin1Char(' '));
        if (space >= 0)
            text.replace(space, 1, QStringLiteral("<br>"));
        labels << text;
    }
    return labels;
}
