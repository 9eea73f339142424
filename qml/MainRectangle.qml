import QtQuick 2.12
import QtQuick.Window 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import ScoreboardStyle 1.0
import Qt.labs.settings 1.1
import QtQml 2.12

// The operator screen: the panel strip at the top left, the buttons beside it, the operator
// panel below. The functions here are also what the peer may call remotely.
Rectangle {
    id: mainRect
    anchors.fill: parent

    function sendCommand(text) {
        if (typeof appSocket !== "undefined")
            appSocket.sendCommand(text)
    }

    function hideAllAnimations(keepOrbits) {
        if (keepOrbits === undefined)
            keepOrbits = false
        scrollingText.visible = false
        scrollingText.marqueeText.visible = false
        scrollingText.simpleText.visible = false
        scrollingText.marqueeAnimation.running = false
        sendCommand("FUNC:hideAllAnimations()\t" + keepOrbits)
    }

    Lumetra {
        id: lumetraBlock
        objectName: "lumetraBlock"
        x: 0
        y: 0
        focus: true

        Keys.onPressed: {
            hideAllAnimations()
            switch (event.key) {
            case Qt.Key_Escape:
            case Qt.Key_F1:
                controlButtons.resetButton.clicked()
                break
            case Qt.Key_F2:
                controlButtons.yellowSignalButton.clicked()
                break
            case Qt.Key_F3:
                controlButtons.standingStartButton.clicked()
                break
            case Qt.Key_F4:
                controlButtons.rollingStartButton.clicked()
                break
            }
        }
    }

    Connections {
        target: lightsController
        function onButtonPressed(button) {
            switch (button) {
            case "reset":
                controlButtons.resetButton.clicked()
                break
            case "signal":
                controlButtons.yellowSignalButton.clicked()
                break
            case "standingStart":
                controlButtons.standingStartButton.clicked()
                break
            case "rollingStart":
                controlButtons.rollingStartButton.clicked()
                break
            }
        }
    }

    ButtonBlock {
        id: controlButtons
        objectName: "controlButtons"
        anchors.top: parent.top
        anchors.left: lumetraBlock.right
        anchors.leftMargin: 16
    }

    // The text overlay: covers the lamps with a static or a moving text.
    Rectangle {
        id: scrollingText
        objectName: "scrollingText"
        anchors.fill: lumetraBlock
        color: "black"
        clip: true
        visible: false

        property alias marqueeAnimation: marqueeAnimation
        property alias marqueeText: txt
        property alias simpleText: simpleText

        function resetPosition() {
            txt.x = scrollingText.width
        }

        Text {
            id: txt
            text: "Привет участникам соревнований!!!"
            color: "white"
            font.pixelSize: 20
            font.family: ScoreboardStyle.appFont.name
            x: scrollingText.width
            anchors.verticalCenter: parent.verticalCenter
            visible: false
            onTextChanged: rightToLeftAnimation.to = -txt.width

            SequentialAnimation {
                id: marqueeAnimation
                loops: Animation.Infinite
                running: false

                SmoothedAnimation {
                    id: rightToLeftAnimation
                    target: txt
                    property: "x"
                    from: scrollingText.width
                    to: -txt.width
                    velocity: 50
                    maximumEasingTime: 0
                }
                NumberAnimation {
                    target: txt
                    property: "x"
                    to: scrollingText.width
                    duration: 0
                }
            }
        }

        Text {
            id: simpleText
            text: "00:00:00"
            color: "white"
            anchors.fill: parent
            font.pixelSize: 40
            font.family: ScoreboardStyle.appFont.name
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.WordWrap
            visible: false
        }
    }

    Item {
        id: displayBlock
        anchors.top: lumetraBlock.bottom
        anchors.topMargin: 24
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}
