#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <array>
#include <memory>

#include "GpioAccess.h"
#include "GpioPlatform.h"
#include "ShellProcess.h"

// The four hardware push-buttons that the operator uses instead of the screen. The board is
// recognised first (its default lines); then the lines are read through a GpioAccess and each
// debounced press is reported once with the button's name.
//
// Debounce, for every kind of access: a press counts once the line, seen released before, has
// stayed low for the access's press time; it counts again only after the line has stayed high
// for the release time. A line that is low when first seen counts only after a release, with
// one warning: a button held at start, or a wiring fault that would press it for ever.
class PushButtons : public QObject
{
    Q_OBJECT

public:
    explicit PushButtons(QObject *parent = nullptr);
    explicit PushButtons(const GpioPlatform &platform, QObject *parent = nullptr);
    // Buttons on the given access (tests): no board query, the lines are prepared at once.
    PushButtons(std::unique_ptr<GpioAccess> access, const QVector<GpioLine> &lines,
                QObject *parent = nullptr);
    ~PushButtons() override;

    // The button names, in their fixed order.
    static const std::array<const char *, 4> names;

    // One poll of a polled access; its poll timer calls it every 20 ms.
    void pollButtons();
    // Judges every line whose press or release time has run out by the access's clock; a timer
    // calls it at the next such moment.
    void confirmDue();

    // The lines in button order, as the access resolved them (sysfs numbers for sysfs).
    QStringList pinNumbers() const;
    // The board is prepared in the background; the buttons count from then on.
    bool buttonsReady() const { return m_ready; }
    // A polled access polls only while at least one line can be read.
    bool buttonsPolled() const;
    // Why the line settings were refused (then no button works); empty when they hold.
    QString settingsFault() const { return m_settingsFault; }
    // How many buttons' lines have been read at all.
    int readButtons() const;
    // The buttons seen released: their next press counts.
    QStringList releasedButtons() const;
    // An edge access's timer waits to judge a line; never while nothing is pressed or changing.
    bool confirming() const { return m_confirmTimer.isActive(); }

signals:
    void buttonPressed(QString button);
    void buttonsPrepared();

private:
    struct Button
    {
        QString name;
        bool known = false; // a level has been seen
        bool low = false;   // the last level seen
        qint64 since = 0;   // when that level began
        bool held = false;  // the debounced state: true while it counts as pressed
        bool armed = false; // seen released: the next press counts
    };

    void start();
    void queryBoard();
    void boardQueried();
    void observe(int index, bool low, qint64 atNs);
    void judge(Button &button, qint64 nowNs);
    void scheduleConfirmation();
    void fail(const QString &text);

    GpioPlatform m_platform;
    std::unique_ptr<GpioAccess> m_access;
    std::array<Button, 4> m_buttons;
    bool m_ready = false;
    QTimer m_confirmTimer;
    ShellProcess m_query;
    QSet<QString> m_said;
    QString m_settingsFault;
};
