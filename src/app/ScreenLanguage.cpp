/*
 * Picks the locale for the operator's texts from the stored setting or the system, and points the
 * application's single translator at it. When no file applies, the Russian source texts stay.
 */
#include "ScreenLanguage.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSettings>

QLocale ScreenLanguage::chosen()
{
    const QString stored = QSettings().value(QStringLiteral("language")).toString().trimmed();
    return stored.isEmpty() ? QLocale() : QLocale(stored);
}

bool ScreenLanguage::install(const QLocale &locale)
{
    // Any earlier translation comes off first, so a later call never stacks two languages, and a
    // failed load leaves the Russian texts.
    if (m_installed)
        QCoreApplication::removeTranslator(&m_translator);
    m_installed = false;
    // Russian is the texts' own language: no file, and none of another language's either.
    if (locale.language() == QLocale::Russian || locale.language() == QLocale::C)
        return false;
    if (!m_translator.load(locale, QStringLiteral("lumetra"), QStringLiteral("_"), QStringLiteral(":/i18n"))) {
        qInfo().noquote() << "No translation for" << locale.uiLanguages().join(QLatin1Char(','))
                          << "- the texts stay Russian";
        return false;
    }
    m_installed = QCoreApplication::installTranslator(&m_translator);
    return m_installed;
}
