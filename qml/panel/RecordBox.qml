import QtQuick 2.15
import QtQuick.Controls 2.15
import Lumetra 1.0
import ScoreboardStyle 1.0

// The race record for the stewards: the limit of the starter's hold, the day's last starts and
// the day's record written as CSV.
GroupBox {
    id: box
    padding: 6
    title: qsTr("Протокол стартов")

    // Null where the program keeps no record (a test without one).
    required property RaceRecord record
    // Where the day's record was written last; empty before.
    property string exportedPath: ""

    function seconds(ms) {
        return (ms / 1000).toFixed(1).replace(".", qsTr(",", "decimal separator"))
    }

    // "2026-12-13T14:03:05.120+01:00" as the operator reads it: 14:03:05.
    function clock(iso) {
        var match = /T(\d\d:\d\d:\d\d)/.exec(String(iso))
        return match ? match[1] : String(iso)
    }

    function startLine(start) {
        return clock(start.time) + "   " + (start.kind === "rolling" ? qsTr("с хода") : qsTr("с места")) + "   "
                + (start.holdMs >= 0 ? qsTr("%1 с").arg(seconds(start.holdMs)) : "—") + "   "
                + String(start.flag || "").trim() + "   " + String(start.runName || "")
    }

    Column {
        spacing: 4
        width: parent.width

        Row {
            spacing: 8

            Text {
                text: qsTr("Предел удержания красных, с")
                anchors.verticalCenter: parent.verticalCenter
            }
            SpinBox {
                objectName: "holdLimit"
                from: 1
                to: 10
                editable: false
                value: box.record ? Math.round(box.record.holdLimitMs / 1000) : 2
                onValueModified: if (box.record) box.record.holdLimitMs = value * 1000
            }
            Button {
                objectName: "exportRecord"
                focusPolicy: Qt.NoFocus
                text: qsTr("Сохранить протокол дня (CSV)")
                enabled: box.record !== null
                onClicked: box.exportedPath = box.record.exportDay()
            }
        }
        Text {
            objectName: "exportedPath"
            width: parent.width
            elide: Text.ElideMiddle
            textFormat: Text.PlainText
            visible: box.exportedPath !== "" || exportFailed
            readonly property bool exportFailed: box.exportedPath === "" && box.record !== null
                                                 && box.record.writeError !== ""
            color: exportFailed ? ScoreboardStyle.warningColor : "black"
            text: exportFailed ? qsTr("Протокол не записывается: %1").arg(box.record.writeError)
                               : qsTr("Сохранено: %1").arg(box.exportedPath)
        }
        Text {
            text: qsTr("Последние старты (время, вид, удержание, флаг, заезд):")
            visible: starts.count > 0
        }
        Repeater {
            id: starts
            objectName: "lastStarts"
            // The newest first.
            model: box.record ? box.record.lastStarts.slice().reverse().slice(0, 5) : []
            delegate: Text {
                required property var modelData
                textFormat: Text.PlainText
                text: box.startLine(modelData)
            }
        }
    }
}
