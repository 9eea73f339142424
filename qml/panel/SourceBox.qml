import QtQuick 2.15
import QtQuick.Controls 2.15
import Qt.labs.settings 1.1
import ScoreboardStyle 1.0
import Lumetra 1.0

// Where the timing feed comes from, whether it is connected, and the run's figures (shown as
// plain text: they come from the network).
GroupBox {
    id: box
    padding: 6
    title: qsTr("Источник данных")

    required property var runData
    required property bool connected
    // Whole seconds since the last heartbeat record, and whether that is too long.
    required property int secondsSinceHeartbeat
    required property bool dataStale
    // Why the feed is down; empty while connected or not known.
    required property string downReason

    readonly property string defaultAddress: "localhost:50000"

    signal addressChosen(string address)

    function figure(key) {
        return runData !== undefined && runData !== null && runData[key] !== undefined
                ? runData[key] + " " : ""
    }

    // Laps to go as the strip counts them: 9999 or more (no lap limit) or below 0 is no count.
    function lapsFigure() {
        var laps = runData !== undefined && runData !== null ? runData.remainingLaps : undefined
        if (typeof laps === "number" && !Rules.isLapCount(laps))
            return "— "
        return figure("remainingLaps")
    }

    // host[:port] or [IPv6 address][:port], the port 1 to 65535; without a port the feed takes
    // its default.
    function addressValid(text) {
        return Rules.addressValid(text)
    }

    // The flag of the latest heartbeat record in the operator's language (the gantry and the
    // record keep the feed's word); six blanks are no flag, a flag the program does not know
    // stands as the feed gives it.
    function flagText() {
        var flag = runData !== undefined && runData !== null ? runData.flagState : undefined
        if (flag === undefined || flag === null)
            return ""
        if (flag === "      ")
            return qsTr("нет")
        var word = String(flag).trim()
        switch (word.toUpperCase()) {
        case "GREEN": return qsTr("зелёный")
        case "YELLOW": return qsTr("жёлтый")
        case "RED": return qsTr("красный")
        case "FINISH": return qsTr("финиш")
        }
        return word
    }

    // The widest connection line the count is likely to reach, so that the box keeps its width.
    TextMetrics {
        id: widestReason
        text: qsTr("отключен") + ", " + qsTr("соединение отклонено")
    }
    TextMetrics {
        id: widestStatus
        text: qsTr("отключен, нет данных 99999 с")
    }

    Column {
        spacing: 8

        Row {
            spacing: 8

            Settings {
                id: stored
                category: "Orbits"
                // The address last given to the feed, not a half-typed one.
                property string sourceAddress: box.defaultAddress
            }
            Text {
                text: qsTr("Адрес:порт источника")
                anchors.verticalCenter: parent.verticalCenter
            }
            TextField {
                id: orbitsSourceAddress
                objectName: "orbitsSourceAddress"
                width: 150
                selectByMouse: true
                // Blanks around an address are no part of it.
                readonly property string entered: text.trim()
                readonly property bool valid: box.addressValid(entered)
                property string applied: ""
                // Escape: the address in use again, nothing applied.
                function cancelEdit() {
                    text = applied
                    refused = false
                }
                // The last address finished was refused; the field shows the one in use again.
                property bool refused: false
                // Each address given drops the feed's connection: only a finished, new one goes.
                // One that cannot be changes nothing.
                function apply() {
                    if (!valid) {
                        refused = true
                        text = applied
                        return
                    }
                    text = entered
                    if (entered === applied)
                        return
                    applied = entered
                    stored.sourceAddress = entered
                    box.addressChosen(entered)
                }
                // Enter, or leaving the field.
                onEditingFinished: apply()
                onTextEdited: refused = false
                // The stored settings are in place by now; a stored address that cannot be (an
                // older version's, or edited by hand) gives way to the default.
                Component.onCompleted: {
                    text = box.addressValid(stored.sourceAddress.trim()) ? stored.sourceAddress
                                                                          : box.defaultAddress
                    apply()
                }
            }
            Text {
                objectName: "addressInvalid"
                anchors.verticalCenter: parent.verticalCenter
                width: invalidMark.advanceWidth
                color: ScoreboardStyle.warningColor
                text: orbitsSourceAddress.valid && !orbitsSourceAddress.refused ? "" : invalidMark.text
                TextMetrics {
                    id: invalidMark
                    text: qsTr("неверный адрес")
                }
            }
        }

        Grid {
            columns: 2
            columnSpacing: 16

            Text { text: qsTr("Подключение к Orbits") }
            Text {
                objectName: "orbitsStatus"
                textFormat: Text.PlainText
                width: Math.max(implicitWidth, widestStatus.advanceWidth, widestReason.advanceWidth)
                // Down, the cause says more than the silence.
                text: box.connected || box.downReason === ""
                      ? (box.connected ? qsTr("подключен") : qsTr("отключен"))
                        + (box.dataStale ? qsTr(", нет данных %1 с").arg(box.secondsSinceHeartbeat) : "")
                      : qsTr("отключен") + ", " + box.downReason
                color: box.dataStale || (!box.connected && box.downReason !== "") ? ScoreboardStyle.warningColor
                                                                                   : "black"
            }
            Text { text: qsTr("Время заезда") }
            Text {
                objectName: "elapsedTimeStatus"
                textFormat: Text.PlainText
                width: Math.max(implicitWidth, 1)
                text: box.figure("elapsedTime")
            }
            Text { text: qsTr("Оставшееся время") }
            Text {
                objectName: "remainingTimeStatus"
                textFormat: Text.PlainText
                width: Math.max(implicitWidth, 1)
                text: box.figure("remainingTime")
            }
            Text { text: qsTr("Осталось кругов") }
            Text {
                objectName: "remainingLapsStatus"
                textFormat: Text.PlainText
                width: Math.max(implicitWidth, 1)
                text: box.lapsFigure()
            }
            Text { text: qsTr("Флаг") }
            Text {
                objectName: "flagStatus"
                textFormat: Text.PlainText
                width: Math.max(implicitWidth, 1)
                text: box.flagText()
            }
        }
    }
}
