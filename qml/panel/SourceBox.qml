import QtQuick 2.15
import QtQuick.Controls 2.15
import Qt.labs.settings 1.1

// Where the timing feed comes from, whether it is connected, and the run's figures (shown as
// plain text: they come from the network).
GroupBox {
    id: box
    padding: 6
    title: "Источник данных"

    required property var runData
    required property bool connected
    // Whole seconds since the last heartbeat record, and whether that is too long.
    required property int secondsSinceHeartbeat
    required property bool dataStale

    readonly property color warningColor: "#c0392b"

    signal addressChosen(string address)

    function figure(key) {
        return runData !== undefined && runData !== null && runData[key] !== undefined
                ? runData[key] + " " : ""
    }

    // The flag of the latest heartbeat record without its blanks; six blanks are no flag.
    function flagText() {
        var flag = runData !== undefined && runData !== null ? runData.flagState : undefined
        if (flag === undefined || flag === null)
            return ""
        return flag === "      " ? "нет" : String(flag).trim()
    }

    // The widest connection line the count is likely to reach, so that the box keeps its width.
    TextMetrics {
        id: widestStatus
        text: "отключен, нет данных 99999 с"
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
                textFormat: Text.PlainText
                width: Math.max(implicitWidth, widestStatus.advanceWidth)
                text: (box.connected ? "подключен" : "отключен")
                      + (box.dataStale ? ", нет данных " + box.secondsSinceHeartbeat + " с" : "")
                color: box.dataStale ? box.warningColor : "black"
            }
            Text { text: "Время заезда" }
            Text {
                objectName: "elapsedTimeStatus"
                textFormat: Text.PlainText
                width: Math.max(implicitWidth, 1)
                text: box.figure("elapsedTime")
            }
            Text { text: "Оставшееся время" }
            Text {
                objectName: "remainingTimeStatus"
                textFormat: Text.PlainText
                width: Math.max(implicitWidth, 1)
                text: box.figure("remainingTime")
            }
            Text { text: "Осталось кругов" }
            Text {
                objectName: "remainingLapsStatus"
                textFormat: Text.PlainText
                width: Math.max(implicitWidth, 1)
                text: box.figure("remainingLaps")
            }
            Text { text: "Флаг" }
            Text {
                objectName: "flagStatus"
                textFormat: Text.PlainText
                width: Math.max(implicitWidth, 1)
                text: box.flagText()
            }
        }
    }
}
