#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// The four operator buttons, each named once for everything that names it: the name the
// push-buttons and the phone page use ("reset", "signal", "standingStart", "rollingStart"),
// the screen's button object that the link's doClick names too ("resetButton",
// "yellowSignalButton", "standingStartButton", "rollingStartButton"), and the label the operator
// reads. The QML engine knows it as the singleton OperatorButton (import Lumetra 1.0), with the
// ids as OperatorButton.Reset and so on.
class OperatorButton : public QObject
{
    Q_OBJECT
    // The labels on the screen's buttons, in button order: two lines, broken at the first space.
    // New with the operator's language.
    Q_PROPERTY(QStringList screenLabels READ screenLabels NOTIFY labelsChanged)

public:
    enum Id { Reset, Signal, StandingStart, RollingStart };
    Q_ENUM(Id)
    static constexpr int count = 4;

    explicit OperatorButton(QObject *parent = nullptr);

    static QString name(Id id);
    static QString objectName(Id id);
    // In the operator's language: "СБРОС", "СИГНАЛ", "СТАРТ С МЕСТА", "СТАРТ С ХОДА".
    static QString label(Id id);
    static std::optional<Id> fromName(const QString &name);
    // Every name, in button order; and as one regular-expression alternative, "(reset|...)".
    static QStringList names();
    static QString namePattern();
    // Every object name, likewise.
    static QStringList objectNames();
    static QString objectNamePattern();

    // For the screen. The object name of the button `name` names, empty for no button.
    Q_INVOKABLE QString objectNameOf(const QString &name) const;
    QStringList screenLabels() const;

signals:
    void labelsChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
