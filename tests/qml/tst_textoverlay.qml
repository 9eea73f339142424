import QtQuick 2.12
import QtTest 1.12
import ScoreboardStyle 1.0

// A static text is shown whole on the 160 × 40 strip: as asked when it fits, else shrunk, on
// one line while a one-line size of 20 px or more fits. The text sent to the peer stays as asked.
ScreenTestCase {
    name: "TextOverlay"

    TextMetrics {
        id: oneLine
        font.family: ScoreboardStyle.fontFamily
    }

    function oneLineWidth(text, size) {
        oneLine.font.pixelSize = size
        oneLine.text = text
        return oneLine.advanceWidth
    }

    function words(n) {
        return new Array(n + 1).join("word ").trim()
    }

    // kept: shown at the size asked for; lines: how many lines, 0 where any number will do.
    function test_staticTextFits_data() {
        return [
            { tag: "digits at 40", text: "12", size: 40, kept: true, lines: 1 },
            { tag: "a time at 40", text: "00:00:00", size: 40, kept: true, lines: 1 },
            { tag: "LAST LAP at 40", text: "LAST LAP", size: 40, kept: false, lines: 1 },
            { tag: "GREEN FLAG at 40", text: "GREEN FLAG", size: 40, kept: false, lines: 1 },
            { tag: "CHEQUERED at 40", text: "CHEQUERED", size: 40, kept: false, lines: 1 },
            { tag: "LAST LAP at 30", text: "LAST LAP", size: 30, kept: true, lines: 1 },
            { tag: "CHEQUERED at 20", text: "CHEQUERED", size: 20, kept: true, lines: 1 },
            { tag: "small", text: "Hi", size: 5, kept: true, lines: 1 },
            { tag: "no text", text: "", size: 40, kept: true, lines: 0 },
            { tag: "two words too long for one line at 20", text: "Привет участникам", size: 40,
              kept: false, lines: 2 },
            { tag: "many words", text: words(40), size: 40, kept: false, lines: 0 },
            { tag: "one long word", text: new Array(301).join("W"), size: 40, kept: false, lines: 0 },
            { tag: "a thousand characters", text: new Array(1001).join("x"), size: 40, kept: false,
              lines: 0 },
            { tag: "line breaks", text: "A\nB\nC", size: 40, kept: false, lines: 3 }
        ]
    }

    function test_staticTextFits(data) {
        screen.showSimpleText(data.text, false, data.size, true)
        var text = overlay.simpleText
        verify(overlay.visible && text.visible)
        compare(text.text, data.text)
        verify(text.paintedWidth <= 160, "painted width " + text.paintedWidth)
        verify(text.paintedHeight <= 40, "painted height " + text.paintedHeight)
        verify(text.font.pixelSize >= 1)
        if (data.kept)
            compare(text.font.pixelSize, data.size)
        else
            verify(text.font.pixelSize < data.size, "size " + text.font.pixelSize)
        if (data.lines > 0)
            compare(text.lineCount, data.lines)
        if (!data.kept && data.lines === 1) {
            // Shrunk no further than it had to: one pixel more would not fit the line.
            verify(text.font.pixelSize >= 20)
            verify(oneLineWidth(data.text, text.font.pixelSize + 1) > 160)
        }
        // The peer gets the text as it was asked for, and fits it itself.
        compare(recordedAppSocket.commands, [simpleText(data.text, false, data.size, true)])
    }

    // A text that fits after a long one is shown at its own size again, on one line.
    function test_sizeIsChosenAnewForEachText() {
        screen.showSimpleText("Привет участникам", false, 40, true)
        compare(overlay.simpleText.lineCount, 2)
        screen.showSimpleText("7", true)
        compare(overlay.simpleText.font.pixelSize, 40)
        compare(overlay.simpleText.lineCount, 1)
    }

    // The unit runs the same screen: a call from the link is fitted the same way.
    function test_callFromTheLinkIsFitted() {
        recordedAppSocket.receive('showSimpleText("CHEQUERED",false,40,true)')
        verify(overlay.simpleText.visible)
        verify(overlay.simpleText.paintedWidth <= 160)
        compare(overlay.simpleText.lineCount, 1)
        verify(overlay.simpleText.font.pixelSize < 40)
    }

    // A simple unit shows its operator's picture as the panel would, in place of any text, and
    // shows no moving text over it.
    function test_simpleUnitShowsThePicture() {
        testHelper.showUnitPicture(40)
        verify(overlay.visible)
        verify(overlay.picture.visible)
        verify(!overlay.simpleText.visible)
        // Drawn once the scene has taken the picture: grabbed until it shows.
        var lit = 0
        tryVerify(function () {
            var grabbed = -1
            overlay.grabToImage(function (result) { grabbed = testHelper.litPixels(result.image) })
            tryVerify(function () { return grabbed >= 0 }, 3000)
            lit = grabbed
            return lit > 0
        }, 3000)
        // A quarter of the panel's width lit.
        var share = lit / (overlay.width * overlay.height)
        verify(share > 0.2 && share < 0.3, "lit share " + share)
        screen.showMarqueeText("Привет")
        verify(!overlay.picture.visible)
        verify(!overlay.marqueeText.visible)
        verify(!overlay.visible)
    }
}
