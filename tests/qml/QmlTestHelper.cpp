/*
 * Implements the calls that screen tests make from QML when QML alone is not enough. Some calls
 * drive the Program's strip, links and language through the pointers handed to the constructor, so
 * those objects must outlive the helper. Others read grabbed images, the stored settings or the
 * warnings logged meanwhile. Warning collection keeps file-level state shared by every helper:
 * collectWarnings installs a handler that records warnings and still passes each message on, and
 * collectedWarnings puts the earlier handler back, so the two are used as a pair.
 */
#include "QmlTestHelper.h"

#include "ManualClock.h"
#include "Program.h"
#include "StripModel.h"
#include "ScreenLanguage.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QQmlEngine>
#include <QSettings>

namespace {
// The handler that collect replaced, kept to forward to and to restore; it is reset to null once
// restored, which collectWarnings uses to avoid installing collect twice.
QtMessageHandler previousHandler = nullptr;
QStringList warnings;

void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg)
        warnings << message;
    // Every message, warnings included, still goes to the replaced handler, so the test output
    // shows them as before.
    previousHandler(type, context, message);
}
} // namespace

void QmlTestHelper::collectWarnings()
{
    // The list is emptied even when collecting is already on, so each collectWarnings starts a
    // fresh collection without chaining collect onto itself.
    warnings.clear();
    if (!previousHandler)
        previousHandler = qInstallMessageHandler(collect);
}

QStringList QmlTestHelper::collectedWarnings()
{
    // The earlier handler is restored only once; the list itself stays until the next
    // collectWarnings, so a second call returns the same warnings.
    if (previousHandler) {
        qInstallMessageHandler(previousHandler);
        previousHandler = nullptr;
    }
    return warnings;
}

QmlTestHelper::QmlTestHelper(QQmlEngine *engine, ScreenLanguage *language, Program *program,
                             ManualClock *stripClock, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_language(language)
    , m_program(program)
    , m_stripClock(stripClock)
{
}

void QmlTestHelper::freshStrip()
{
    m_program->strip()->clear();
    m_program->strip()->setSimpleUnit(false);
    // Moving the strip's clock on by a whole catch-up interval puts its last catch-up that far in
    // the past.
    m_stripClock->advance(StripModel::catchUpIntervalMs);
}

void QmlTestHelper::showUnitPicture(int litColumns)
{
    // 800 bytes are 40 rows of 20 bytes, 160 one-bit columns per row, column x in bit x % 8 of
    // byte x / 8: litColumns 10 sets bits 0–7 of byte y*20 and bits 0–1 of byte y*20+1 in each
    // row.
    QByteArray bitmap(800, '\0');
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < litColumns; ++x)
            bitmap[y * 20 + x / 8] = char(uchar(bitmap.at(y * 20 + x / 8)) | (1u << (x % 8)));
    m_program->strip()->setSimpleUnit(true);
    m_program->strip()->showPicture(bitmap);
}

void QmlTestHelper::advanceStripClock(int ms)
{
    m_stripClock->advance(ms);
}

void QmlTestHelper::publishAppSocket(QObject *link)
{
    // qobject_cast gives null for null or for an object of another type, so Program is then left
    // with no app socket; the same holds for the two calls below.
    m_program->setAppSocket(qobject_cast<AppLink *>(link));
}

void QmlTestHelper::publishControlSocket(QObject *link)
{
    m_program->setControlSocket(qobject_cast<LinkFacade *>(link));
}

void QmlTestHelper::publishPhoneRemote(QObject *remote)
{
    m_program->setPhoneRemote(qobject_cast<PhoneRemote *>(remote));
}

bool QmlTestHelper::useLanguage(const QString &language)
{
    // The engine retranslates even when install fails, so bindings are re-read in whatever
    // translation is then in effect; the result reports only the install.
    const bool installed = m_language->install(QLocale(language));
    m_engine->retranslate();
    return installed;
}

QColor QmlTestHelper::pixel(const QVariant &image, int x, int y) const
{
    const QImage img = image.value<QImage>();
    // Coordinates outside the image, or a variant holding no image, give an invalid QColor rather
    // than a read outside the pixels.
    if (!img.valid(x, y))
        return {};
    return img.pixelColor(x, y);
}

QSize QmlTestHelper::imageSize(const QVariant &image) const
{
    return image.value<QImage>().size();
}

int QmlTestHelper::litPixels(const QVariant &image) const
{
    // In 8-bit grey each pixel is one byte, so a pixel counts as lit at grey level 16 or more out
    // of 255; a variant with no image gives a null image and 0.
    const QImage grey = image.value<QImage>().convertToFormat(QImage::Format_Grayscale8);
    int lit = 0;
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x)
            lit += grey.constScanLine(y)[x] >= 16;
    return lit;
}

void QmlTestHelper::clearStoredSettings()
{
    QSettings settings;
    settings.clear();
    // sync writes the change out now, so a QSettings created afterwards sees it.
    settings.sync();
}

void QmlTestHelper::storeSetting(const QString &key, const QVariant &value)
{
    QSettings settings;
    settings.setValue(key, value);
    settings.sync();
}

QStringList QmlTestHelper::storedSettings() const
{
    QSettings settings;
    // sync first picks up what other QSettings objects wrote, before the keys are listed.
    settings.sync();
    QStringList stored;
    const QStringList keys = settings.allKeys();
    for (const QString &key : keys)
        stored << key + QLatin1Char('=') + settings.value(key).toString();
    // Sorting makes the result independent of the order allKeys returns.
    stored.sort();
    return stored;
}

void QmlTestHelper::sendKey(QObject *item, bool press, const QVariant &key, int modifiers, bool autoRepeat,
                            double timestampMs)
{
    auto *quickItem = qobject_cast<QQuickItem *>(item);
    // An object that is not a QQuickItem, or an item not yet in a window, gets no event.
    QQuickWindow *window = quickItem ? quickItem->window() : nullptr;
    if (!window)
        return;
    const auto mods = Qt::KeyboardModifiers(modifiers);
    int code = 0;
    QString text;
    // A string key is used by its first character: its upper-case code is the key code and the
    // character the text, so "a" gives code 0x41 with text "a"; an empty string gives code 0 and
    // no text.
    if (key.type() == QVariant::String) {
        text = key.toString().left(1);
        code = text.isEmpty() ? 0 : text.at(0).toUpper().unicode();
    } else {
        code = key.toInt();
        // Qt's letter codes are upper-case, so the text is lower-cased unless Shift is held:
        // Qt.Key_A gives "a", with Shift "A". Codes other than printable ASCII, Return, Enter,
        // Escape and Backspace carry no text.
        if (code >= 0x20 && code <= 0x7e)
            text = (mods & Qt::ShiftModifier) ? QString(QChar(code)) : QString(QChar(code)).toLower();
        else if (code == Qt::Key_Return || code == Qt::Key_Enter)
            text = QStringLiteral("\r");
        else if (code == Qt::Key_Escape)
            text = QStringLiteral("\x1b");
        else if (code == Qt::Key_Backspace)
            text = QStringLiteral("\b");
    }
    QKeyEvent event(press ? QEvent::KeyPress : QEvent::KeyRelease, code, mods, text, autoRepeat);
    // The time stamp is the test's own, cut to whole milliseconds.
    event.setTimestamp(ulong(timestampMs));
    // sendEvent delivers at once, so the window has received the key when sendKey returns.
    QCoreApplication::sendEvent(window, &event);
}

void QmlTestHelper::setClipboard(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

bool QmlTestHelper::deleteFolderOf(const QString &file)
{
    // Removes the whole folder holding the file, not only the file, and returns
    // removeRecursively's result.
    return QFileInfo(file).dir().removeRecursively();
}
