import QtQuick 2.15
import ScoreboardStyle 1.0

// Covers the lamps with a static or a moving text. The texts come from the operator, the
// timing feed and the link: they are shown as they stand, never as markup.
Rectangle {
    id: overlay
    color: "black"
    clip: true
    visible: false

    property alias marqueeAnimation: marqueeAnimation
    property alias marqueeText: txt
    property alias simpleText: simpleText

    function resetPosition() {
        txt.x = overlay.width
    }

    function hide() {
        overlay.visible = false
        txt.visible = false
        simpleText.visible = false
        marqueeAnimation.running = false
    }

    function showMarquee(value) {
        marqueeAnimation.running = false
        simpleText.visible = false
        resetPosition()
        txt.text = value
        txt.visible = true
        marqueeAnimation.running = true
        overlay.visible = true
    }

    function showStatic(value, fontSize) {
        txt.visible = false
        marqueeAnimation.running = false
        simpleText.text = value
        simpleText.visible = true
        simpleText.font.pixelSize = fontSize
        overlay.visible = true
    }

    // Hands the static text to receive(image) as the panel's 160 × 40 picture.
    function grabStatic(receive) {
        simpleText.grabToImage(function (result) { receive(result.image) }, Qt.size(160, 40))
    }

    Text {
        id: txt
        text: "Привет участникам соревнований!!!"
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: 20
        font.family: ScoreboardStyle.appFont.name
        x: overlay.width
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
                from: overlay.width
                to: -txt.width
                velocity: 50
                maximumEasingTime: 0
            }
            NumberAnimation {
                target: txt
                property: "x"
                to: overlay.width
                duration: 0
            }
        }
    }

    Text {
        id: simpleText
        text: "00:00:00"
        textFormat: Text.PlainText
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
