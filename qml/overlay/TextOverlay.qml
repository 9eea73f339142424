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
        fitStatic(fontSize)
        simpleText.visible = true
        overlay.visible = true
    }

    // Below this a text on one line is hard to read from the track: a smaller text may wrap.
    readonly property int smallestOneLineSize: 20

    function staticFits(size, wrap) {
        simpleText.wrapMode = wrap
        simpleText.font.pixelSize = size
        return simpleText.paintedWidth <= simpleText.width && simpleText.paintedHeight <= simpleText.height
    }

    // The static text is shown whole: at the size asked for if it fits there, else at the
    // largest size that fits on one line, if that is not too small, else at the largest size
    // that fits wrapped (between words if possible).
    function fitStatic(fontSize) {
        if (staticFits(fontSize, Text.WordWrap))
            return
        var size
        for (size = Math.ceil(fontSize) - 1; size >= smallestOneLineSize; --size) {
            if (staticFits(size, Text.NoWrap))
                return
        }
        var wraps = [Text.WordWrap, Text.WrapAnywhere]
        for (var i = 0; i < wraps.length; ++i) {
            for (size = Math.ceil(fontSize) - 1; size > 1; --size) {
                if (staticFits(size, wraps[i]))
                    return
            }
        }
        staticFits(1, Text.WrapAnywhere)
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
        // One line per pixel of size, so that a line at 40 px fills the 40 px strip and no more.
        lineHeightMode: Text.FixedHeight
        lineHeight: font.pixelSize
        visible: false
    }
}
