#include "RemoteVocabulary.h"

#include <QDebug>
#include <QLocale>
#include <QRegularExpression>
#include <QVariantMap>

#include <vector>

#include "LinkMessages.h"
#include "OperatorButton.h"

namespace {

enum class Argument { Text, Bool, Size, Button, Number };

// How a row's call travels: the name with "()" and the arguments after tabs, or written out in
// full (the buttons' echo has always been sent so).
enum class Wire { Tabs, Inline };

struct Row
{
    const char *name;
    const char *call;
    Wire wire;
};

// The vocabulary. Adding a call or an argument is an edit here (and the screen function it runs).
const Row rows[] = {
    {"switchToOrbits", "switchToOrbits()", Wire::Tabs},
    {"switchOffOrbits", "switchOffOrbits()", Wire::Tabs},
    {"hideAllAnimations", "hideAllAnimations([BOOL])", Wire::Tabs},
    {"showMarqueeText", "showMarqueeText(TEXT)", Wire::Tabs},
    {"showSimpleText", "showSimpleText(TEXT[,BOOL[,SIZE[,BOOL]]])", Wire::Tabs},
    {"doClick", "controlButtons.BUTTON.doClick(BOOL)", Wire::Inline},
    // A unit that has just become the peer: the operator's four reds and whether the yellow blinks.
    {"showLamps", "showLamps(BOOL,BOOL,BOOL,BOOL,BOOL)", Wire::Tabs},
    // A unit that has just started, or hears its operator again after a silence, asks for what
    // the strip shows. The operator's link answers it itself (AppSocket); a unit's screen that
    // is sent it runs a function that does nothing there.
    {"resync", "resync()", Wire::Tabs},
    // What a unit shows, sent by the unit after every change it applies and at least once a
    // second (GantryReport says what each argument is). The operator's link takes it itself
    // (AppSocket); an operator that does not know it refuses it as any unknown call. A panel
    // adds that it is one (true), which an operator that does not know roles cannot parse: it
    // never compares a panel's missing lamps with its own.
    {"report", "report(BOOL,BOOL,BOOL,BOOL,BOOL,BOOL,NUMBER,NUMBER,NUMBER,BOOL,BOOL,TEXT[,BOOL])", Wire::Tabs},
};

struct ArgumentRule
{
    const char *placeholder;
    Argument kind;
    const char *pattern;
};

const ArgumentRule argumentRules[] = {
    {"TEXT", Argument::Text, "\"([\\s\\S]*)\""},
    {"BOOL", Argument::Bool, "(true|false)"},
    {"SIZE", Argument::Size, "(\\d{1,4}(?:\\.\\d+)?)"},
    {"BUTTON", Argument::Button, nullptr}, // OperatorButton::objectNamePattern()
    {"NUMBER", Argument::Number, "(\\d{1,9})"},
};

QString patternOf(const ArgumentRule &rule)
{
    return rule.pattern ? QString::fromLatin1(rule.pattern) : OperatorButton::objectNamePattern();
}

struct CompiledRow
{
    const Row *row;
    QRegularExpression pattern;
    // The same call as it travels with its arguments after tabs (rows sent so only).
    QRegularExpression tabPattern;
    std::vector<Argument> arguments;
};

const QRegularExpression &placeholders()
{
    static const QRegularExpression names(QStringLiteral("TEXT|BOOL|SIZE|BUTTON|NUMBER"));
    return names;
}

const ArgumentRule &ruleFor(const QString &placeholder)
{
    for (const ArgumentRule &rule : argumentRules) {
        if (placeholder == QLatin1String(rule.placeholder))
            return rule;
    }
    Q_UNREACHABLE();
}

CompiledRow compile(const Row &row)
{
    CompiledRow compiled{&row, {}, {}, {}};
    QString source;
    const QString call = QString::fromLatin1(row.call);
    int at = 0;
    auto match = placeholders().globalMatch(call);
    auto literal = [&source](const QString &text) {
        for (const QChar c : text) {
            if (c == QLatin1Char('['))
                source += QStringLiteral("(?:");
            else if (c == QLatin1Char(']'))
                source += QStringLiteral(")?");
            else
                source += QRegularExpression::escape(QString(c));
        }
    };
    while (match.hasNext()) {
        const auto m = match.next();
        literal(call.mid(at, m.capturedStart() - at));
        const ArgumentRule &rule = ruleFor(m.captured());
        source += patternOf(rule);
        compiled.arguments.push_back(rule.kind);
        at = m.capturedEnd();
    }
    literal(call.mid(at));
    compiled.pattern.setPattern(QLatin1Char('^') + source + QStringLiteral("\\z"));
    compiled.pattern.optimize();
    if (row.wire == Wire::Tabs) {
        // name()<TAB>arg<TAB>arg...: the same pattern with tabs for the commas and the
        // parentheses emptied.
        const int open = call.indexOf(QLatin1Char('('));
        QString tabbed = call.left(open) + QStringLiteral("()");
        QString inside = call.mid(open + 1, call.size() - open - 2);
        // The first argument, too, follows a separator, inside its optional part if it has one.
        if (inside.startsWith(QLatin1Char('[')))
            inside.insert(1, QLatin1Char(','));
        else if (!inside.isEmpty())
            inside.prepend(QLatin1Char(','));
        tabbed += inside;
        QString tabSource;
        int from = 0;
        auto names = placeholders().globalMatch(tabbed);
        while (names.hasNext()) {
            const auto m = names.next();
            for (const QChar c : tabbed.mid(from, m.capturedStart() - from)) {
                if (c == QLatin1Char('['))
                    tabSource += QStringLiteral("(?:");
                else if (c == QLatin1Char(']'))
                    tabSource += QStringLiteral(")?");
                else if (c == QLatin1Char(','))
                    tabSource += QStringLiteral("\\t");
                else
                    tabSource += QRegularExpression::escape(QString(c));
            }
            tabSource += patternOf(ruleFor(m.captured()));
            from = m.capturedEnd();
        }
        for (const QChar c : tabbed.mid(from))
            tabSource += c == QLatin1Char(']') ? QStringLiteral(")?") : QRegularExpression::escape(QString(c));
        compiled.tabPattern.setPattern(QLatin1Char('^') + tabSource + QStringLiteral("\\z"));
        compiled.tabPattern.optimize();
    }
    return compiled;
}

const std::vector<CompiledRow> &vocabulary()
{
    static const std::vector<CompiledRow> compiled = [] {
        std::vector<CompiledRow> all;
        for (const Row &row : rows)
            all.push_back(compile(row));
        return all;
    }();
    return compiled;
}

bool inBounds(Argument kind, const QString &text)
{
    switch (kind) {
    case Argument::Text:
        return text.size() <= LinkMessages::maxRemoteTextLength;
    case Argument::Size: {
        const double size = text.toDouble();
        return size >= LinkMessages::minFontSize && size <= LinkMessages::maxFontSize;
    }
    case Argument::Bool:
    case Argument::Button:
    case Argument::Number:
        return true;
    }
    return false;
}

QVariant value(Argument kind, const QString &text)
{
    switch (kind) {
    case Argument::Bool:
        return text == QLatin1String("true");
    case Argument::Size:
        return text.toDouble();
    case Argument::Number:
        return text.toInt();
    case Argument::Text:
    case Argument::Button:
        break;
    }
    return text;
}

// An argument as the peer reads it back: texts in quotes, numbers as the shortest decimal.
QString written(Argument kind, const QVariant &value)
{
    switch (kind) {
    case Argument::Text:
        return QLatin1Char('"') + value.toString() + QLatin1Char('"');
    case Argument::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case Argument::Size:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case Argument::Number:
        return QString::number(qBound(0, value.toInt(), 999999999));
    case Argument::Button:
        break;
    }
    return value.toString();
}

} // namespace

std::optional<RemoteVocabulary::Call> RemoteVocabulary::parseCall(const QString &callText)
{
    if (callText.size() > LinkMessages::maxCallTextLength)
        return std::nullopt;
    for (const CompiledRow &row : vocabulary()) {
        const auto match = row.pattern.match(callText);
        if (!match.hasMatch())
            continue;
        // The first row that matches decides: an argument out of bounds refuses the call.
        Call call{QString::fromLatin1(row.row->name), {}};
        for (size_t i = 0; i < row.arguments.size(); ++i) {
            const int group = int(i) + 1;
            if (match.capturedStart(group) < 0)
                break;
            const QString text = match.captured(group);
            if (!inBounds(row.arguments[i], text))
                return std::nullopt;
            call.arguments << value(row.arguments[i], text);
        }
        return call;
    }
    return std::nullopt;
}

std::optional<QString> RemoteVocabulary::callText(const QString &rest)
{
    for (const CompiledRow &row : vocabulary()) {
        if (row.row->wire != Wire::Tabs)
            continue;
        const auto match = row.tabPattern.match(rest);
        if (!match.hasMatch())
            continue;
        const QString call = QString::fromLatin1(row.row->call);
        QStringList arguments;
        for (size_t i = 0; i < row.arguments.size(); ++i) {
            const int group = int(i) + 1;
            if (match.capturedStart(group) < 0)
                break;
            const QString text = match.captured(group);
            arguments << (row.arguments[i] == Argument::Text ? QLatin1Char('"') + text + QLatin1Char('"') : text);
        }
        return call.left(call.indexOf(QLatin1Char('('))) + QLatin1Char('(') + arguments.join(QLatin1Char(','))
               + QLatin1Char(')');
    }
    return LinkMessages::callText(rest);
}

QString RemoteVocabulary::commandText(const QString &name, const QVariantList &arguments)
{
    for (const CompiledRow &row : vocabulary()) {
        if (name != QLatin1String(row.row->name))
            continue;
        if (size_t(arguments.size()) > row.arguments.size())
            break;
        QString text = QString::fromLatin1(LinkMessages::funcPrefix);
        const QString call = QString::fromLatin1(row.row->call);
        if (row.row->wire == Wire::Tabs) {
            text += call.left(call.indexOf(QLatin1Char('('))) + QStringLiteral("()");
            for (int i = 0; i < arguments.size(); ++i)
                text += QLatin1Char('\t') + written(row.arguments[size_t(i)], arguments.at(i));
            return text;
        }
        // Written out: every argument in its place, optional parts only as far as given.
        if (size_t(arguments.size()) != row.arguments.size())
            break;
        QString full = call;
        full.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
        auto match = placeholders().globalMatch(full);
        int at = 0;
        int i = 0;
        while (match.hasNext()) {
            const auto m = match.next();
            text += full.mid(at, m.capturedStart() - at) + written(row.arguments[size_t(i)], arguments.at(i));
            at = m.capturedEnd();
            ++i;
        }
        return text + full.mid(at);
    }
    qWarning().noquote() << "No remote call" << name << "with" << arguments.size() << "arguments";
    return {};
}

bool RemoteVocabulary::isLampCall(const QString &callText)
{
    const auto call = parseCall(callText);
    return call && (call->name == QLatin1String("doClick") || call->name == QLatin1String("showLamps"));
}

bool RemoteVocabulary::isLampCommand(const QString &commandText)
{
    static const QString funcPrefix = QString::fromLatin1(LinkMessages::funcPrefix);
    if (!commandText.startsWith(funcPrefix))
        return false;
    const auto call = callText(commandText.mid(funcPrefix.size()));
    return call && isLampCall(*call);
}

bool RemoteVocabulary::needsPicture(bool simplePeer, const QString &text, bool digitsOnly)
{
    static const QRegularExpression digitsAndSeparators(QStringLiteral("^[0-9:., ]*\\z"));
    return simplePeer && !(digitsOnly && digitsAndSeparators.match(text).hasMatch());
}

QVariant RemoteVocabulary::parse(const QString &callText) const
{
    const auto call = parseCall(callText);
    if (!call)
        return QVariant::fromValue(nullptr);
    return QVariantMap{{QStringLiteral("name"), call->name}, {QStringLiteral("arguments"), call->arguments}};
}

QString RemoteVocabulary::command(const QString &name, const QVariantList &arguments) const
{
    return commandText(name, arguments);
}

QString RemoteVocabulary::brightnessCommand(int level) const
{
    return QLatin1String(LinkMessages::brightPrefix) + QString::number(level);
}

QString RemoteVocabulary::pushButtonEcho(const QString &command) const
{
    return command + QChar(0) + QLatin1String(LinkMessages::pushButtonMark);
}

bool RemoteVocabulary::sendsPicture(bool simplePeer, const QString &text, bool digitsOnly) const
{
    return needsPicture(simplePeer, text, digitsOnly);
}
