import QtQuick 2.15
import Lumetra 1.0
import ScoreboardStyle 1.0

// Whether the gantry shows what the strip shows, as the program decides it (Program.gantry):
// a short line under the strip while all is well, and across the strip, in the warning colour,
// what differs or how long the gantry has been silent.
Item {
    id: view

    required property GantryConfirmation gantry
    readonly property bool alarm: gantry !== null && gantry.warning

    Rectangle {
        objectName: "gantryAlarm"
        visible: view.alarm
        anchors.fill: parent
        color: ScoreboardStyle.warningColor
        opacity: 0.92

        Text {
            anchors.fill: parent
            anchors.margins: 2
            textFormat: Text.PlainText
            text: view.gantry !== null ? view.gantry.text : ""
            color: "white"
            font.bold: true
            font.pixelSize: 16
            minimumPixelSize: 8
            fontSizeMode: Text.Fit
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    // Under the strip: "Табло подтверждает", or grey for a unit that does not report, and what
    // is wrong with the unit's panel sender.
    Text {
        objectName: "gantryState"
        anchors.top: parent.bottom
        anchors.topMargin: 3
        width: parent.width
        elide: Text.ElideRight
        visible: view.gantry !== null && !view.alarm && text !== ""
        textFormat: Text.PlainText
        font.pixelSize: 12
        text: view.gantry === null ? ""
              : view.gantry.panelSender !== "" ? view.gantry.text + " · " + view.gantry.panelSender
              : view.gantry.text
        color: view.gantry !== null && view.gantry.panelSender !== "" ? ScoreboardStyle.warningColor
               : view.gantry !== null && view.gantry.state === GantryConfirmation.Confirmed ? "#2e7d32" : "grey"
    }
}
