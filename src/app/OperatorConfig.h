#pragma once

#include <QString>
#include <QUrl>

#include "GpioPlatform.h"

// What the operator program starts with. The program reads no options: main() uses the
// defaults, and only the test hosts change them.
struct OperatorConfig
{
    QUrl mainDocument = QUrl(QStringLiteral("qrc:/main.qml"));
    QString senderProgram = QStringLiteral("/home/root/Pixtrova/pixtrova");
    GpioPlatform gpio;
    // Ends the event loop after this many milliseconds; negative runs until the window closes.
    int quitAfterMs = -1;
};
