#pragma once

#include <QColor>
#include <QSize>
#include <QObject>
#include <QStringList>
#include <QVariant>

class ManualClock;
class Program;
class QQmlEngine;
class ScreenLanguage;

// What the screen tests cannot do from QML alone: read pixels of a grab, reach the stored
// settings, collect the warnings logged meanwhile, and publish other objects to the screen (the
// screen only reads Program).
class QmlTestHelper : public QObject
{
    Q_OBJECT

public:
    // `stripClock`: the strip model's clock.
    QmlTestHelper(QQmlEngine *engine, ScreenLanguage *language, Program *program, ManualClock *stripClock,
                  QObject *parent);

    // The strip as a program that has just started has it: nothing over the lamps, and the
    // last catch-up long ago.
    Q_INVOKABLE void freshStrip();
    // The strip becomes a simple unit's and shows its operator's picture: the left `litColumns`
    // pixels of every row lit.
    Q_INVOKABLE void showUnitPicture(int litColumns);
    // The strip model's clock moves on (its catch-ups, the lamps' hold after a reset).
    Q_INVOKABLE void advanceStripClock(int ms);

    // Program.appSocket, Program.controlSocket, Program.phoneRemote from now on (null: none).
    Q_INVOKABLE void publishAppSocket(QObject *link);
    Q_INVOKABLE void publishControlSocket(QObject *link);
    Q_INVOKABLE void publishPhoneRemote(QObject *remote);

    // The screen's texts in this language from now on ("ru": the texts' own); whether a
    // translation is in use.
    Q_INVOKABLE bool useLanguage(const QString &language);

    // A key event as the window system gives it to the window that holds `item`, with its own
    // time stamp (ms) and repeat flag: `key` is a Qt.Key_ code or a character.
    Q_INVOKABLE void sendKey(QObject *item, bool press, const QVariant &key, int modifiers, bool autoRepeat,
                             double timestampMs);

    // The clipboard holds `text`, as if the operator had copied it.
    Q_INVOKABLE void setClipboard(const QString &text);
    // Deletes the folder of `file` with all it holds, as an operator with a file manager might.
    Q_INVOKABLE bool deleteFolderOf(const QString &file);

    Q_INVOKABLE QColor pixel(const QVariant &image, int x, int y) const;
    Q_INVOKABLE QSize imageSize(const QVariant &image) const;
    // How many pixels are brighter than the panel's threshold.
    Q_INVOKABLE int litPixels(const QVariant &image) const;
    Q_INVOKABLE void clearStoredSettings();
    // From now on, warnings are also collected (and still reported as before).
    Q_INVOKABLE void collectWarnings();
    // The warnings collected since collectWarnings; collecting stops.
    Q_INVOKABLE QStringList collectedWarnings();
    // Stores a setting as an older version of the program may have left it.
    Q_INVOKABLE void storeSetting(const QString &key, const QVariant &value);
    // The stored settings as "Group/key=value", sorted.
    Q_INVOKABLE QStringList storedSettings() const;

private:
    QQmlEngine *m_engine;
    ScreenLanguage *m_language;
    Program *m_program;
    ManualClock *m_stripClock;
};
