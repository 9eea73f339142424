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
                // The file is written in the background; one at a time.
                enabled: box.record !== null && !box.record.exporting
                onClicked: box.record.saveDay()
            }
        }
        Text {
            objectName: "exportedPath"
            width: parent.width
            elide: Text.ElideMiddle
            textFormat: Text.PlainText
            visible: box.record !== null && (box.record.exporting || box.record.exportStatus !== "")
            color: box.record !== null && !box.record.exporting && !box.record.exportSaved
                   ? ScoreboardStyle.warningColor : "black"
            text: box.record === null ? "" : box.record.exporting ? qsTr("Протокол дня сохраняется…")
                                                                  : box.record.exportStatus
        }
        Text {
            objectName: "writeError"
            width: parent.width
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            visible: box.record !== null && box.record.writeError !== ""
            color: ScoreboardStyle.warningColor
            text: box.record === null ? ""
                  : qsTr("Протокол не записывается: %1. Строк ждут записи в памяти: %2")
                    .arg(box.record.writeError).arg(box.record.pendingRows)
        }
        Text {
            objectName: "rowsLost"
            visible: box.record !== null && box.record.rowsLost > 0
            color: ScoreboardStyle.warningColor
            text: box.record === null ? "" : qsTr("Строк протокола потеряно: %1").arg(box.record.rowsLost)
        }
        // What happened to the record stays until the operator has read it.
        Repeater {
            objectName: "recordNotices"
            model: box.record ? box.record.notices : []
            delegate: Text {
                required property string modelData
                width: box.availableWidth
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                color: ScoreboardStyle.warningColor
                text: modelData
            }
        }
        Button {
            objectName: "acknowledgeNotices"
            focusPolicy: Qt.NoFocus
            visible: box.record !== null && box.record.notices.length > 0
            text: qsTr("Прочитано")
            onClicked: box.record.acknowledgeNotices()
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
