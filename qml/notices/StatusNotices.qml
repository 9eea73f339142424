import QtQuick 2.15
import Lumetra 1.0
import ScoreboardStyle 1.0

// The status area under the buttons: a row for each notice, one under the other, so that none
// covers another. The screen puts the panel below it (the panel never lies under a notice).
Column {
    id: notices
    spacing: 2

    required property bool startWithoutUnit
    readonly property RaceRecord record: Program.raceRecord
    readonly property PhoneRemote phoneRemote: Program.phoneRemote
    readonly property LumetraController lights: Program.lightsController
    // Whether the gantry confirms what the strip shows (the operator's only).
    readonly property GantryConfirmation gantry: Program.gantry
    // Its line: "Табло подтверждает", what differs, and what is wrong with the unit's panel
    // sender; empty while there is nothing to say.
    property string confirmation: gantry === null ? ""
                                  : gantry.panelSender !== "" ? gantry.text + " · " + gantry.panelSender
                                  : gantry.text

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

    // A start pressed while one runs changed nothing: said for a few seconds.
    Text {
        objectName: "startIgnoredNotice"
        visible: lights !== null && lights.startIgnoredNotice
        font.pixelSize: 16
        font.bold: true
        color: ScoreboardStyle.warningColor
        text: qsTr("старт уже идёт")
    }

    // What a phone did last, for a few seconds.
    Text {
        objectName: "phoneNotice"
        visible: text !== ""
        textFormat: Text.PlainText
        font.pixelSize: 16
        color: "#b00000"
        text: phoneRemote ? phoneRemote.notice : ""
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

    // Whether the gantry shows what it was sent: green while it confirms, grey for a unit that
    // does not report, in the warning colour when it differs or its panel sender fails.
    Text {
        objectName: "gantryConfirmation"
        visible: text !== ""
        textFormat: Text.PlainText
        color: gantry !== null && (gantry.warning || gantry.panelSender !== "") ? ScoreboardStyle.warningColor
               : gantry !== null && gantry.state === GantryConfirmation.Confirmed ? "#2e7d32" : "grey"
        text: notices.confirmation
    }
}
