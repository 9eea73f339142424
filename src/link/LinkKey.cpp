/*
 * Finds and checks the link key. A credential file named by the credentials folder wins over the
 * settings; the file goes through stat, the mode check, a read and parse in that order, and every
 * failure takes refused, which logs the error and pairs it with a random 32-byte key. In the
 * settings, blank text means no key, and the settings file is narrowed to its owner before the key
 * is parsed.
 */
#include "LinkKey.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "LinkAuthenticator.h"

namespace LinkKey {

std::optional<QByteArray> parse(const QString &text)
{
    // One or more pairs of hex digits and nothing else, so an odd count such as "0a1" fails before
    // fromHex could read it.
    static const QRegularExpression hex(QStringLiteral("^(?:[0-9a-fA-F]{2})+$"));
    const QString trimmed = text.trimmed();
    if (!hex.match(trimmed).hasMatch())
        return std::nullopt;
    const QByteArray key = QByteArray::fromHex(trimmed.toLatin1());
    // minKeyBytes counts bytes, so the text needs twice as many hex digits.
    if (key.size() < LinkAuthenticator::minKeyBytes)
        return std::nullopt;
    return key;
}

namespace {

Loaded refused(const QString &error)
{
    qCritical().noquote() << error;
    Loaded loaded;
    loaded.error = error;
    loaded.key = QByteArray(32, Qt::Uninitialized);
    // Eight 4-byte words fill the 32 bytes exactly.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(loaded.key.data()), 8);
    return loaded;
}

QString malformed(const QString &where)
{
    return QStringLiteral("The link key in %1 is not %2 or more bytes in hex; the link stays closed until it is "
                          "(openssl rand -hex 32 makes one)")
        .arg(where)
        .arg(LinkAuthenticator::minKeyBytes);
}

Loaded fromFile(const QString &path)
{
    struct stat status {};
    // errno is copied at once, because later calls may overwrite it.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        const int error = errno;
        return refused(QStringLiteral("Cannot read the link key %1: %2; the link stays closed")
                           .arg(path, QString::fromLocal8Bit(std::strerror(error))));
    }
    // 077 keeps the group and other bits: mode 0640 leaves 040 and is refused, and the log shows
    // it as "0640".
    if ((status.st_mode & 077) != 0) {
        return refused(QStringLiteral("The link key %1 can be read by others (mode %2); the link stays closed until "
                                      "only its owner can read it (chmod 600)")
                           .arg(path)
                           .arg(status.st_mode & 0777, 4, 8, QLatin1Char('0')));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refused(QStringLiteral("Cannot read the link key %1: %2; the link stays closed").arg(path, file.errorString()));
    // At most 4096 bytes are read, each becoming one character; anything past that never reaches
    // parse.
    const QString text = QString::fromLatin1(file.read(4096));
    // A file of blanks only gets its own message rather than the malformed one.
    if (text.trimmed().isEmpty())
        return refused(QStringLiteral("The link key %1 is empty; the link stays closed until it holds one "
                                      "(openssl rand -hex 32 makes one)")
                           .arg(path));
    const auto key = parse(text);
    if (!key)
        return refused(malformed(path));
    return Loaded{*key, QString()};
}

} // namespace

Loaded load()
{
    const QString credentials = qEnvironmentVariable("CREDENTIALS_DIRECTORY");
    const QString credential = QDir(credentials).filePath(QLatin1String(credentialName));
    // A credentials folder without link.key falls through to the settings.
    if (!credentials.isEmpty() && QFile::exists(credential))
        return fromFile(credential);
    QSettings settings;
    const QString text = settings.value(QLatin1String(settingsKey)).toString();
    // A default Loaded has an empty key and no error, so the link runs without a key.
    if (text.trimmed().isEmpty())
        return {};
    // A secret: the settings file that holds it is its owner's alone.
    QFile stored(settings.fileName());
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                        | QFile::WriteOther | QFile::ExeOther;
    // This runs before parsing, so a malformed key's file is narrowed as well.
    if (stored.exists() && (stored.permissions() & others))
        stored.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    if (const auto key = parse(text))
        return Loaded{*key, QString()};
    return refused(malformed(settings.fileName() + QStringLiteral(" [link] key")));
}

} // namespace LinkKey
