import QtQuick 2.15
import QtQuick.Controls 2.15
import Qt.labs.settings 1.1

// Where the timing feed comes from, whether it is connected, and the run's figures.
GroupBox {
    id: box
    padding: 6
    title: "Источник данных"

    required property var runData
    required property bool connected

    signal addressChosen(string address)

    function figure(key) {
        return runData !== undefined && runData !== null && runData[key] !== undefined
                ? runData[key] + " " : ""
    }

    Column {
        spacing: 8

        Row {
            spacing: 8

            Settings {
                category: "Orbits"
                property alias sourceAddress: orbitsSourceAddress.text
            }
            Text {
                text: "Адрес:порт источника"
                anchors.verticalCenter: parent.verticalCenter
            }
            TextField {
                id: orbitsSourceAddress
                objectName: "orbitsSourceAddress"
                text: "localhost:50000"
                width: 150
                selectByMouse: true
                property bool passedOn: false
                function passOn() {
                    passedOn = true
                    box.addressChosen(text)
                }
                onTextChanged: passOn()
                // The feed learns its first address from here, unless the stored one has
                // reached it already.
                Component.onCompleted: if (!passedOn) passOn()
            }
        }

        Grid {
            columns: 2
            columnSpacing: 16

            Text { text: "Подключение к Orbits" }
            Text {
                objectName: "orbitsStatus"
                text: box.connected ? "подключен" : "отключен"
            }
            Text { text: "Время заезда" }
            Text {
                objectName: "elapsedTimeStatus"
                width: Math.max(implicitWidth, 1)
                text: box.figure("elapsedTime")
            }
            Text { text: "Оставшееся время" }
            Text {
                objectName: "remainingTimeStatus"
                width: Math.max(implicitWidth, 1)
                text: box.figure("remainingTime")
            }
            Text { text: "Осталось кругов" }
            Text {
                objectName: "remainingLapsStatus"
                width: Math.max(implicitWidth, 1)
                text: box.figure("remainingLaps")
            }
        }
    }
}
