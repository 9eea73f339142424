import QtQuick 2.15
import QtQuick.Controls 2.15
import Qt.labs.settings 1.1

// The controller unit: whether it is connected, and the panel's brightness.
GroupBox {
    id: box
    padding: 6
    title: "Светофор"

    // The unit's state as the link reports it; empty without a link.
    required property var peerState

    signal brightnessChosen(int level)

    Column {
        Text {
            objectName: "peerStatus"
            text: "Статус: " + (box.peerState.connected !== true ? "отключен"
                                                                  : "подключен: " + box.peerState.ipAddress)
        }
        Settings {
            category: "Panel"
            property alias brightness: brightnessValue.value
        }
        Row {
            spacing: 8

            Text {
                text: "Яркость"
                anchors.verticalCenter: parent.verticalCenter
            }
            Slider {
                id: brightnessValue
                objectName: "brightnessValue"
                from: 1
                to: 16
                value: 16
                property bool passedOn: false
                function passOn() {
                    passedOn = true
                    box.brightnessChosen(Math.floor(value))
                }
                onValueChanged: passOn()
                Component.onCompleted: if (!passedOn) passOn()
            }
        }
    }
}
