import QtQuick 2.0

// The start gantry as the LED panel shows it: four reds and the yellow on black.
Rectangle {
    width: 160
    height: 40
    color: "black"

    property real placeHolderSize: 32
    property real lightDiameter: 31
    // The lights controller's state: which lamps are lit.
    property var lightsState: ({})

    Rectangle {
        id: red0
        width: lightDiameter
        height: lightDiameter
        radius: lightDiameter / 2
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.leftMargin: (placeHolderSize - lightDiameter) / 2
        color: lightsState.red0Light ? "red" : "black"
    }
    Rectangle {
        id: red1
        width: lightDiameter
        height: lightDiameter
        radius: lightDiameter / 2
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: red0.right
        anchors.leftMargin: placeHolderSize - lightDiameter
        color: lightsState.red1Light ? "red" : "black"
    }
    Rectangle {
        id: red2
        width: lightDiameter
        height: lightDiameter
        radius: lightDiameter / 2
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: red1.right
        anchors.leftMargin: placeHolderSize - lightDiameter
        color: lightsState.red2Light ? "red" : "black"
    }
    Rectangle {
        id: red3
        width: lightDiameter
        height: lightDiameter
        radius: lightDiameter / 2
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: red2.right
        anchors.leftMargin: placeHolderSize - lightDiameter
        color: lightsState.red3Light ? "red" : "black"
    }
    Rectangle {
        id: yellow0
        width: lightDiameter
        height: lightDiameter
        radius: lightDiameter / 2
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: red3.right
        anchors.leftMargin: placeHolderSize - lightDiameter
        color: lightsState.yellowLight ? "orange" : "black"
    }
}
