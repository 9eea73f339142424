import QtQuick 2.15
import Lumetra 1.0
import ScoreboardStyle 1.0

// Covers the lamps with a static or a moving text: the strip's, as its model says. The texts
// come from the operator, the timing feed and the link: they are shown as they stand, never as
// markup.
Rectangle {
    id: overlay
    color: "black"
    clip: true
    visible: false

    // What the strip shows; without one the overlay is driven by its functions alone.
    property StripModel strip: null
    // Meanwhile the strip's picture is not grabbed for the unit.
    property bool picturesHeld: false

    Connections {
        target: overlay.strip
        function onShown() {
            if (strip.kind === StripModel.None)
                overlay.hide()
            else if (strip.kind === StripModel.Moving)
                overlay.showMarquee(strip.text)
            else if (strip.pictureSource !== "")
                overlay.showPicture(strip.pictureSource)
            else
                overlay.showStatic(strip.text, strip.fontSize)
        }
        // A simple unit gets the strip's picture of a static text.
        function onPictureWanted(owed) {
            if (!overlay.picturesHeld)
                overlay.grabStatic(function (image) { strip.sendPicture(image, owed) })
        }
    }

    property alias marqueeAnimation: marqueeAnimation
    property alias marqueeText: txt
    property alias simpleText: simpleText
    property alias picture: picture

    function resetPosition() {
        txt.x = overlay.width
    }

    function hide() {
        overlay.visible = false
        txt.visible = false
        simpleText.visible = false
        picture.visible = false
        marqueeAnimation.running = false
    }

    // A simple unit's picture from its operator, as the panel shows it.
    function showPicture(source) {
        txt.visible = false
        marqueeAnimation.running = false
        simpleText.visible = false
        picture.source = source
        picture.visible = true
        overlay.visible = true
    }

    function showMarquee(value) {
        marqueeAnimation.running = false
        simpleText.visible = false
        picture.visible = false
        resetPosition()
        txt.text = value
        txt.visible = true
        marqueeAnimation.running = true
        overlay.visible = true
    }

    function showStatic(value, fontSize) {
        txt.visible = false
        picture.visible = false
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

    // The largest size from `lowest` to `highest` at which the text fits with `wrap`, or 0. A
    // smaller size never fits worse, so halving finds it in a few layouts: a long text from the
    // link must not hold the screen for a layout at every size.
    function largestFit(lowest, highest, wrap) {
        var best = 0
        while (lowest <= highest) {
            var size = Math.floor((lowest + highest) / 2)
            if (staticFits(size, wrap)) {
                best = size
                lowest = size + 1
            } else {
                highest = size - 1
            }
        }
        return best
    }

    // The static text is shown whole: at the size asked for if it fits there, else at the
    // largest size that fits on one line, if that is not too small, else at the largest size
    // that fits wrapped (between words if possible).
    function fitStatic(fontSize) {
        if (staticFits(fontSize, Text.WordWrap))
            return
        var below = Math.ceil(fontSize) - 1
        var tries = [[smallestOneLineSize, Text.NoWrap], [2, Text.WordWrap], [2, Text.WrapAnywhere]]
        for (var i = 0; i < tries.length; ++i) {
            var size = largestFit(tries[i][0], below, tries[i][1])
            if (size > 0) {
                staticFits(size, tries[i][1])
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
        font.family: ScoreboardStyle.fontFamily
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
        font.family: ScoreboardStyle.fontFamily
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.WordWrap
        // One line per pixel of size, so that a line at 40 px fills the 40 px strip and no more.
        lineHeightMode: Text.FixedHeight
        lineHeight: font.pixelSize
        visible: false
    }

    Image {
        id: picture
        anchors.fill: parent
        fillMode: Image.PreserveAspectFit
        smooth: false
        visible: false
    }
}
