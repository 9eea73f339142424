/*
 * Loads the phone pages from Qt resources, splices the shared head into them, and replaces each
 * ⟦text⟧ with its translation in the context "PhonePage". pageTexts repeats those source texts so
 * that lupdate sees them. texts() and marked() let a check compare that list with what a page
 * actually marks. A resource that cannot be opened reads as an empty string.
 */
#include "PhonePage.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

// The pages are in a static library's resources, which register only when asked to.
static void registerPages()
{
    Q_INIT_RESOURCE(phone);
}

namespace {

// QT_TRANSLATE_NOOP only marks each literal for lupdate, so the array holds the untranslated
// source texts that texts() returns.
const char *const pageTexts[] = {
    //: The page's language, as HTML's lang names it
    QT_TRANSLATE_NOOP("PhonePage", "ru"),
    QT_TRANSLATE_NOOP("PhonePage", "пульт"),
    QT_TRANSLATE_NOOP("PhonePage", "Нет связи с программой оператора"),
    QT_TRANSLATE_NOOP("PhonePage", "СБРОС"),
    QT_TRANSLATE_NOOP("PhonePage", "СИГНАЛ"),
    QT_TRANSLATE_NOOP("PhonePage", "СТАРТ С&nbsp;МЕСТА"),
    QT_TRANSLATE_NOOP("PhonePage", "СТАРТ С&nbsp;ХОДА"),
    QT_TRANSLATE_NOOP("PhonePage", "Хронометраж"),
    QT_TRANSLATE_NOOP("PhonePage", "Табло"),
    QT_TRANSLATE_NOOP("PhonePage", "Последние старты"),
    QT_TRANSLATE_NOOP("PhonePage", "Журнал дня (CSV)"),
    QT_TRANSLATE_NOOP("PhonePage", "есть"),
    QT_TRANSLATE_NOOP("PhonePage", "нет"),
    QT_TRANSLATE_NOOP("PhonePage", "на связи"),
    QT_TRANSLATE_NOOP("PhonePage", "нет связи"),
    QT_TRANSLATE_NOOP("PhonePage", "с хода"),
    QT_TRANSLATE_NOOP("PhonePage", "с места"),
    QT_TRANSLATE_NOOP("PhonePage", "с"),
    QT_TRANSLATE_NOOP("PhonePage", "Телефон отключён: покажите QR-код с панели ещё раз"),
    QT_TRANSLATE_NOOP("PhonePage", "Не принято"),
    QT_TRANSLATE_NOOP("PhonePage", "не принято: нет связи"),
    QT_TRANSLATE_NOOP("PhonePage", "принято"),
    //: Under a start's label: it acts only when held
    QT_TRANSLATE_NOOP("PhonePage", "держите"),
    QT_TRANSLATE_NOOP("PhonePage", "Светофор не подключен: старт только на этом экране"),
    QT_TRANSLATE_NOOP("PhonePage", "Пульт стартовых огней"),
    QT_TRANSLATE_NOOP("PhonePage", "Этот телефон не сопряжён с программой оператора."),
    QT_TRANSLATE_NOOP("PhonePage", "На компьютере оператора включите «Телефоны» на панели."),
    QT_TRANSLATE_NOOP("PhonePage", "Наведите камеру телефона на QR-код с панели и откройте адрес."),
    QT_TRANSLATE_NOOP("PhonePage", "Код действует один раз; сопряжение — на сутки."),
};

const QRegularExpression &marks()
{
    // Capture 1 is everything between ⟦ and the next ⟧, so a marked text cannot itself contain ⟧.
    // The function-local static is built once, on first use.
    static const QRegularExpression mark(QStringLiteral("⟦([^⟧]*)⟧"));
    return mark;
}

QString resource(const QString &name)
{
    // Registered before every read, so the pages are found even when nothing else has loaded the
    // library's resources.
    registerPages();
    QFile file(QStringLiteral(":/phone/") + name);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

} // namespace

QString PhonePage::source(const QString &name)
{
    QString page = resource(name);
    // Only "{{HEAD}}" followed by a newline is replaced, and the newline goes with it; a marker
    // with no newline after it stays in the page.
    page.replace(QStringLiteral("{{HEAD}}\n"), resource(QStringLiteral("head.html")));
    return page;
}

QString PhonePage::translated(const QString &html)
{
    QString page;
    int at = 0;
    // For "a⟦b⟧c" the match starts at 1 and ends at 4: the loop appends "a" and the translation of
    // "b", sets at to 4, and the final mid appends "c".
    auto match = marks().globalMatch(html);
    while (match.hasNext()) {
        const auto m = match.next();
        page += html.mid(at, m.capturedStart() - at);
        // The captured text is the lookup key, so it must equal a pageTexts entry byte for byte;
        // with no translation, translate returns that text unchanged.
        page += QCoreApplication::translate("PhonePage", m.captured(1).toUtf8().constData());
        at = m.capturedEnd();
    }
    page += html.mid(at);
    return page;
}

QStringList PhonePage::texts()
{
    QStringList all;
    // The literals are UTF-8 bytes, hence fromUtf8 rather than Latin-1.
    for (const char *text : pageTexts)
        all << QString::fromUtf8(text);
    return all;
}

QStringList PhonePage::marked(const QString &html)
{
    QStringList found;
    auto match = marks().globalMatch(html);
    // Texts come back in page order, without their marks, and with duplicates kept.
    while (match.hasNext())
        found << match.next().captured(1);
    return found;
}
