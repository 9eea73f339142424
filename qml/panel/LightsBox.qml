import QtQuick 2.15
import QtQuick.Controls 2.15
import Qt.labs.settings 1.1
import ScoreboardStyle 1.0
import Lumetra 1.0

// The controller unit: whether it is connected, and the panel's brightness.
GroupBox {
    id: box
    padding: 6
    title: qsTr("Светофор")

    // The unit's state as the link reports it, with "keyed" whether the link has a key; empty
    // without a link.
    required property var peerState
    // The link's port when it could not be bound, else 0.
    required property int busyPort

    // A unit that was connected and has gone quiet: when it was last heard (ms since the epoch).
    readonly property bool unitGone: peerState.connected === false && peerState.heardAt !== undefined
    // Something the operator must look at: a busy port, a second unit announcing itself, or a
    // unit that has gone.
    readonly property bool warning: busyPort !== 0 || unitGone || unitNeverHeard
                                    || (peerState.connected === true && !!peerState.otherAddress)
    // The operator's link has heard no unit at all: the gantry shows nothing of this screen.
    readonly property bool unitNeverHeard: peerState.operatorSide === true && peerState.connected !== true
                                           && peerState.ipAddress === undefined
    // What the unit's datagrams say of the link keys (the link decides): "" when nothing is
    // wrong with them.
    readonly property string keyState: peerState.keyState || ""
    // Now, for "last heard N s ago", once a second while the unit is gone.
    property double now: Date.now()
    Timer {
        interval: 1000
        repeat: true
        running: box.unitGone
        triggeredOnStart: true
        onTriggered: box.now = Date.now()
    }

    signal brightnessChosen(int level)

    Column {
        Text {
            objectName: "peerStatus"
            textFormat: Text.PlainText
            color: box.warning ? ScoreboardStyle.warningColor : "black"
            text: {
                var state = box.peerState
                // Without a key any host on the network can speak for the other end.
                var keyless = state.keyed === false ? qsTr(", без ключа") : ""
                // What the unit is, beside its address.
                var role = state.role === "panel" ? qsTr(", роль: табло")
                                                  : state.role === "gantry" ? qsTr(", роль: старт") : ""
                if (box.busyPort !== 0)
                    return qsTr("Статус: порт %1 занят").arg(box.busyPort) + keyless
                if (box.unitGone) {
                    var seconds = Math.max(0, Math.round((box.now - state.heardAt) / 1000))
                    return qsTr("Статус: отключен (%1 слышен %2 с назад)").arg(state.ipAddress).arg(seconds) + role + keyless
                }
                if (state.connected !== true)
                    return qsTr("Статус: отключен") + keyless
                if (state.otherAddress)
                    return qsTr("Статус: подключен (%1); другой: %2").arg(state.ipAddress + role).arg(state.otherAddress) + keyless
                return qsTr("Статус: подключен: %1").arg(state.ipAddress + role) + keyless
            }
        }
        Text {
            objectName: "keyStatus"
            textFormat: Text.PlainText
            visible: text !== ""
            color: ScoreboardStyle.warningColor
            text: {
                switch (box.keyState) {
                case "mismatch": return qsTr("ключ не совпадает")
                case "peerKeyed": return qsTr("светофор с ключом, здесь ключа нет")
                case "peerKeyless": return qsTr("светофор без ключа, здесь ключ есть")
                case "malformed": return qsTr("ключ неверный")
                }
                return ""
            }
        }
        Settings {
            id: stored
            category: "Panel"
            // A whole step; an older version may have left a fraction here.
            property real brightness: 16
        }
        Row {
            spacing: 8

            Text {
                text: qsTr("Яркость")
                anchors.verticalCenter: parent.verticalCenter
            }
            Slider {
                id: brightnessValue
                focusPolicy: Qt.NoFocus
                objectName: "brightnessValue"
                from: Rules.minBrightness
                to: Rules.maxBrightness
                value: Rules.maxBrightness
                // The panel knows whole steps only.
                stepSize: 1
                snapMode: Slider.SnapAlways
                property bool passedOn: false
                function passOn() {
                    passedOn = true
                    box.brightnessChosen(value)
                }
                onValueChanged: {
                    // A fraction (stored by an older version, or set from outside) becomes the
                    // step it used to be sent as; that step is then passed on and stored.
                    if (value !== Math.floor(value)) {
                        value = Math.floor(value)
                        return
                    }
                    passOn()
                    stored.brightness = value
                }
                Component.onCompleted: {
                    value = Number(stored.brightness)
                    if (!passedOn)
                        passOn()
                    stored.brightness = value
                }
            }
            Text {
                objectName: "brightnessLabel"
                anchors.verticalCenter: parent.verticalCenter
                width: widestLevel.advanceWidth
                horizontalAlignment: Text.AlignRight
                text: brightnessValue.value
            }
            TextMetrics {
                id: widestLevel
                text: String(Rules.maxBrightness)
            }
        }
    }
}
