#include "ScoreboardStyle.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QUrl>

void registerScoreboardStyle()
{
    qmlRegisterSingletonType(QUrl(QStringLiteral("qrc:/Style.qml")), "ScoreboardStyle", 1, 0,
                             "ScoreboardStyle");
}

void useScreenFont()
{
    const int fontId = QFontDatabase::addApplicationFont(QStringLiteral(":/Fonts/Roboto-Regular.ttf"));
    const QStringList families = QFontDatabase::applicationFontFamilies(fontId);
    if (!families.isEmpty()) {
        QFont font(families.first());
        font.setPixelSize(12);
        QGuiApplication::setFont(font);
    }
}
