/*
 * Registers the embedded Roboto and, when the resource loads, publishes its family to QML and sets
 * it as the 12 px application font; otherwise nothing changes.
 */
#include "ScoreboardStyle.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

ScoreboardStyle::ScoreboardStyle(QObject *parent)
    : QObject(parent)
{
    const int fontId = QFontDatabase::addApplicationFont(QStringLiteral(":/Fonts/Roboto-Regular.ttf"));
    const QStringList families = QFontDatabase::applicationFontFamilies(fontId);
    if (families.isEmpty())
        return;
    m_fontFamily = families.first();
    QFont font(m_fontFamily);
    font.setPixelSize(12);
    QGuiApplication::setFont(font);
}
