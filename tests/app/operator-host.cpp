// The operator program with its start-up seams opened for tests:
//   operator-host MAIN_URL SENDER_PATH QUIT_AFTER_MS [GPIO_ROOT]
#include <cstdlib>

#include "OperatorApplication.h"

int main(int argc, char *argv[])
{
    OperatorConfig config;
    if (argc > 1)
        config.mainDocument = QUrl(QString::fromLocal8Bit(argv[1]));
    if (argc > 2)
        config.senderProgram = QString::fromLocal8Bit(argv[2]);
    if (argc > 3)
        config.quitAfterMs = std::atoi(argv[3]);
    if (argc > 4) {
        const QString root = QString::fromLocal8Bit(argv[4]);
        config.gpio.releaseFile = root + QStringLiteral("/armbian-release");
        config.gpio.gpioTool = root + QStringLiteral("/gpio");
        config.gpio.sysfsRoot = root + QStringLiteral("/sys/class/gpio");
    }
    int qtArgc = 1;
    return runOperator(qtArgc, argv, config);
}
