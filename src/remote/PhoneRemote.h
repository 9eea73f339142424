#pragma once

#include <QHostAddress>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

#include "LampEvent.h"
#include "PhoneServer.h"
#include "RepeatedPressFilter.h"

class AppLink;
class LumetraController;
class RaceRecord;
class TimingFeed;

// The phone remote as the screen sees it: turned on and off in the panel (stored), the
// address and QR code to pair a phone with, and every press from a paired phone as
// pressRequested, which the screen turns into the very click its own button makes, with the
// phone's session as its origin. The phones' picture of the lamps and the notice follow the
// lights controller's events. The HTTP side is PhoneServer, on threads of its own.
class PhoneRemote : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(int port READ port WRITE setPort NOTIFY portChanged)
    // Listening; false while off or when the port is taken (error says so).
    Q_PROPERTY(bool serving READ serving NOTIFY servingChanged)
    Q_PROPERTY(QString error READ error NOTIFY servingChanged)
    Q_PROPERTY(QString address READ address NOTIFY pairingChanged)
    Q_PROPERTY(QString pairingUrl READ pairingUrl NOTIFY pairingChanged)
    // The pairing address as a QR code, a data: URL for an Image.
    Q_PROPERTY(QString qrCode READ qrCode NOTIFY pairingChanged)
    // What a phone did last, for a few seconds ("СТАРТ С МЕСТА — телефон 3f9a2c (10.0.0.23)"): from the
    // lamps' events whose origin is a phone.
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
    // The text on the strip, as the screen shows it, for the phones' picture of it.
    Q_PROPERTY(QString shownText READ shownText WRITE setShownText NOTIFY shownTextChanged)

public:
    static constexpr quint16 defaultPort = 8309;
    static constexpr int noticeMs = 4000;

    PhoneRemote(LumetraController *lights, RaceRecord *record, AppLink *unitLink, TimingFeed *feed,
                QObject *parent = nullptr);
    ~PhoneRemote() override;

    // Turned on at `address`:`port` (0: any free port) whatever is stored, and nothing stored:
    // for tests, on loopback.
    void serveOn(const QHostAddress &address, quint16 port);

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    int port() const { return m_port; }
    void setPort(int port);
    bool serving() const { return m_server && m_server->listening(); }
    QString error() const { return m_error; }
    QString address() const;
    QString pairingUrl() const;
    QString qrCode() const { return m_qrCode; }
    QString notice() const { return m_notice; }
    QString shownText() const { return m_shownText; }
    void setShownText(const QString &text);

    // Every phone must pair again.
    Q_INVOKABLE void disconnectPhones();

    // What the gantry confirms of the strip, as the screen says it, for the phones' strip
    // (empty: nothing to say): an alarm (`warning`), the strip confirmed, or neither.
    void setGantry(const QString &text, bool warning, bool confirmed);
    // A start was made while no unit was connected, and nothing pressed since: the phones say
    // so as the screen does.
    bool startWithoutUnit() const { return m_startWithoutUnit; }

signals:
    void enabledChanged();
    void portChanged();
    void servingChanged();
    void pairingChanged();
    void noticeChanged();
    void shownTextChanged();
    // A paired phone pressed `button` (reset, signal, standingStart, rollingStart): the click
    // that follows carries ActionOrigin::Phone with `session`: the phone's session by name and the
    // address it pressed from, "3f9a2c (10.0.0.23)".
    void pressRequested(const QString &button, const QString &session);

private:
    void restart();
    void takePress(int press, const QString &button, const QString &session, const QString &address);
    void publishState();
    void lampsChanged(const QJsonObject &lamps);
    void lampEvent(const LampEvent &event);
    void updatePairing();
    bool unitConnected() const;

    LumetraController *const m_lights;
    RaceRecord *const m_record;
    AppLink *const m_unitLink;
    TimingFeed *const m_feed;
    bool m_enabled = false;
    int m_port = defaultPort;
    // Set by serveOn: not stored, listening there alone.
    bool m_fixed = false;
    QHostAddress m_bindAddress = QHostAddress::Any;
    QString m_error;
    QString m_qrCode;
    QString m_notice;
    QString m_shownText;
    // The lamps as last published, and whether the yellow signal is on (from the events).
    QJsonObject m_lamps;
    bool m_signal = false;
    bool m_startWithoutUnit = false;
    QString m_gantryText;
    bool m_gantryWarning = false;
    bool m_gantryConfirmed = false;
    QTimer m_noticeTimer;
    RepeatedPressFilter m_presses;
    std::unique_ptr<PhoneServer> m_server;
};
