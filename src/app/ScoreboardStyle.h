#pragma once

#include <QColor>
#include <QObject>
#include <QString>

// The screen's style, defined once (the QML singleton ScoreboardStyle 1.0): the embedded Roboto,
// which also becomes the application font at 12 px (the panel is laid out for it, and the board
// may have no other font), and the colour of what the operator must not miss.
class ScoreboardStyle : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    // Status texts the operator must not miss, readable on the panel's light background.
    Q_PROPERTY(QColor warningColor READ warningColor CONSTANT)

public:
    // Loads the font; after the application exists.
    explicit ScoreboardStyle(QObject *parent = nullptr);

    QString fontFamily() const { return m_fontFamily; }
    QColor warningColor() const { return QColor(0xc0, 0x39, 0x2b); }

private:
    QString m_fontFamily;
};
