#include "ScoreboardStyle.h"

#include <QQmlEngine>
#include <QUrl>

void registerScoreboardStyle()
{
    qmlRegisterSingletonType(QUrl(QStringLiteral("qrc:/Style.qml")), "ScoreboardStyle", 1, 0,
                             "ScoreboardStyle");
}
