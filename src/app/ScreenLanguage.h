#pragma once

#include <QLocale>
#include <QString>
#include <QTranslator>

// The language of the operator's texts: the stored setting `[General] language` ("en", "ru")
// when there is one, else the system's (LANGUAGE, LANG). The texts are written in Russian; any
// other language is loaded from the resources (qrc:/i18n/lumetra_LANG.qm). What goes to the
// track's panel is never translated.
class ScreenLanguage
{
public:
    // The locale the texts should follow, from the stored setting or the system.
    static QLocale chosen();

    // Loads and installs the translation for `locale`, if there is one. Whether one is in use.
    bool install(const QLocale &locale);

private:
    QTranslator m_translator;
    bool m_installed = false;
};
