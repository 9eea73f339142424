import QtQuick 2.15
import Lumetra 1.0
import ScoreboardStyle 1.0

// Under the buttons: the starter's hold, a start with no unit connected, and what a phone did.
Item {
    id: notices
    implicitWidth: childrenRect.width
    implicitHeight: childrenRect.height

    required property RaceRecord record
    required property bool startWithoutUnit
    required property PhoneRemote phoneRemote

    Column {
        y: 2
        spacing: 2

        // The starter's hold: from the fourth red to lights out, in the warning colour past the
        // limit. The operator's aid only; the gantry shows nothing of it.
        Text {
            objectName: "holdTime"
            visible: record !== null && record.holding
            font.pixelSize: 16
            font.bold: true
            color: record !== null && record.holdMs > record.holdLimitMs ? ScoreboardStyle.warningColor : "black"
            text: record !== null ? qsTr("Удержание красных: %1 с").arg((record.holdMs / 1000).toFixed(1)
                                                                      .replace(".", qsTr(",", "decimal separator")))
                                  : ""
        }

        // The gantry stays dark when the operator starts with no unit connected: the screen says so
        // until the next press or until a unit is connected (the start itself runs: the operator
        // may be rehearsing).
        Text {
            objectName: "noUnitNotice"
            visible: notices.startWithoutUnit
            textFormat: Text.PlainText
            color: ScoreboardStyle.warningColor
            text: qsTr("Светофор не подключен: старт только на этом экране")
        }
    }

    // What a phone did last, for a few seconds.
    Text {
        objectName: "phoneNotice"
        y: 8
        textFormat: Text.PlainText
        font.pixelSize: 18
        color: "#b00000"
        text: phoneRemote ? phoneRemote.notice : ""
    }
}
