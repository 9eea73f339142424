import QtQuick 2.15
import Lumetra 1.0
import ScoreboardStyle 1.0

// Whether the gantry shows what the strip shows, as the program decides it (Program.gantry):
// across the strip, in the warning colour, what differs or how long the gantry has been silent.
// Its line while all is well is a row of the status area (StatusNotices).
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
}
