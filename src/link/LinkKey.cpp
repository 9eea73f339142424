#include "LinkKey.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>

#include "LinkAuthenticator.h"

namespace LinkKey {

std::optional<QByteArray> parse(const QString &text)
{
    static const QRegularExpression hex(QStringLiteral("^(?:[0-9a-fA-F]{2})+$"));
    const QString trimmed = text.trimmed();
    if (!hex.match(trimmed).hasMatch())
        return std::nullopt;
    const QByteArray key = QByteArray::fromHex(trimmed.toLatin1());
    if (key.size() < LinkAuthenticator::minKeyBytes)
        return std::nullopt;
    return key;
}

QByteArray load()
{
    QString text;
    QString where;
    const QString credentials = qEnvironmentVariable("CREDENTIALS_DIRECTORY");
    QFile file(QDir(credentials).filePath(QLatin1String(credentialName)));
    if (!credentials.isEmpty() && file.open(QIODevice::ReadOnly)) {
        text = QString::fromLatin1(file.read(4096));
        where = file.fileName();
    } else {
        const QSettings settings;
        text = settings.value(QLatin1String(settingsKey)).toString();
        where = settings.fileName() + QStringLiteral(" [link] key");
    }
    if (text.trimmed().isEmpty())
        return {};
    if (const auto key = parse(text))
        return *key;
    qCritical().noquote() << QStringLiteral("The link key in %1 is not %2 or more bytes in hex; the link stays "
                                            "closed until it is (openssl rand -hex 32 makes one)")
                                 .arg(where)
                                 .arg(LinkAuthenticator::minKeyBytes);
    QByteArray unknowable(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(unknowable.data()), 8);
    return unknowable;
}

} // namespace LinkKey
