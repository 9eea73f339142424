// The programs with their start-up seams opened for tests. Options, each followed by a value:
//   --main URL  --sender PATH  --quit MS  --gpio ROOT  --app-port N  --unit-port N
//   --panel-port N  --role operator|unit  --record yes|no
//   --phone-port N (the phone page on loopback; 0: any free port)
//   --phone-pairing-file PATH (the pairing address, code included, written there as it changes)
#include <cstdlib>
#include <cstring>

#include "OperatorApplication.h"

int main(int argc, char *argv[])
{
    OperatorConfig config;
    for (int i = 1; i + 1 < argc; i += 2) {
        const char *option = argv[i];
        const QString value = QString::fromLocal8Bit(argv[i + 1]);
        if (!std::strcmp(option, "--main")) {
            config.mainDocument = QUrl(value);
        } else if (!std::strcmp(option, "--sender")) {
            config.senderProgram = value;
        } else if (!std::strcmp(option, "--quit")) {
            config.quitAfterMs = value.toInt();
        } else if (!std::strcmp(option, "--gpio")) {
            config.gpio.releaseFile = value + QStringLiteral("/armbian-release");
            config.gpio.gpioTool = value + QStringLiteral("/gpio");
            config.gpio.sysfsRoot = value + QStringLiteral("/sys/class/gpio");
            config.gpio.devRoot = value + QStringLiteral("/dev");
        } else if (!std::strcmp(option, "--record")) {
            config.raceRecord = value != QLatin1String("no");
        } else if (!std::strcmp(option, "--app-port")) {
            config.ports.appPort = quint16(value.toUInt());
        } else if (!std::strcmp(option, "--unit-port")) {
            config.ports.unitPort = quint16(value.toUInt());
        } else if (!std::strcmp(option, "--panel-port")) {
            config.ports.panelSenderPort = quint16(value.toUInt());
        } else if (!std::strcmp(option, "--phone-port")) {
            config.phonePort = value.toInt() == 0 ? -1 : value.toInt();
        } else if (!std::strcmp(option, "--phone-pairing-file")) {
            config.phonePairingFile = value;
        } else if (!std::strcmp(option, "--role")) {
            config.role = value == QLatin1String("unit") ? ProgramRole::Unit : ProgramRole::Operator;
        } else {
            std::fprintf(stderr, "operator-host: unknown option %s\n", option);
            return 2;
        }
    }
    int qtArgc = 1;
    return runOperator(qtArgc, argv, config);
}
