import QtQuick 2.12
import QtTest 1.12

// The texts each screen function sends to the peer, byte for byte, and the picture that a
// simple unit gets instead.
ScreenTestCase {
    name: "ScreenFunctions"

    function test_texts_data() {
        return [
            { tag: "switchToOrbits", call: function () { screen.switchToOrbits() },
              sent: ["FUNC:switchToOrbits()"] },
            { tag: "switchOffOrbits", call: function () { screen.switchOffOrbits() },
              sent: ["FUNC:switchOffOrbits()"] },
            { tag: "hideAllAnimations", call: function () { screen.hideAllAnimations() },
              sent: ["FUNC:hideAllAnimations()\tfalse"] },
            { tag: "hideAllAnimations(true)", call: function () { screen.hideAllAnimations(true) },
              sent: ["FUNC:hideAllAnimations()\ttrue"] },
            { tag: "showMarqueeText with quotes and commas",
              call: function () { screen.showMarqueeText('Team "Fast", 3 laps') },
              sent: ['FUNC:showMarqueeText()\t"Team "Fast", 3 laps"'] },
            { tag: "showSimpleText defaults", call: function () { screen.showSimpleText("12") },
              sent: ['FUNC:showSimpleText()\t"12"\tfalse\t40\ttrue'] },
            { tag: "showSimpleText all arguments",
              call: function () { screen.showSimpleText("Hi", false, 30, false) },
              sent: ['FUNC:showSimpleText()\t"Hi"\tfalse\t30\tfalse'] },
            { tag: "showSimpleText with a tab",
              call: function () { screen.showSimpleText("a\tb", true) },
              sent: ['FUNC:showSimpleText()\t"a\tb"\ttrue\t40\ttrue'] }
        ]
    }

    function test_texts(data) {
        data.call()
        compare(recordedAppSocket.commands, data.sent)
        compare(recordedAppSocket.imageCount, 0)
    }

    function test_effects() {
        screen.showMarqueeText("Hello")
        verify(overlay.visible && overlay.marqueeText.visible && overlay.marqueeAnimation.running)
        verify(!overlay.simpleText.visible)
        verify(control("noOrbits").checked)
        compare(overlay.marqueeText.text, "Hello")

        control("orbitsAutoMode").checked = true
        screen.showSimpleText("42", true, 30)
        verify(control("orbitsAutoMode").checked, "keepOrbits leaves the selection alone")
        verify(overlay.simpleText.visible && !overlay.marqueeText.visible)
        verify(!overlay.marqueeAnimation.running)
        compare(overlay.simpleText.font.pixelSize, 30)

        screen.switchToOrbits()
        verify(!overlay.visible && !overlay.simpleText.visible)
    }

    function test_simpleUnitGetsAPicture() {
        recordedAppSocket.setLumetraState({ connected: true, ipAddress: "127.0.0.1", type: "SIMPLE" })
        screen.showSimpleText("88", false, 30, false)
        tryCompare(recordedAppSocket, "imageCount", 1, 3000)
        compare(recordedAppSocket.commands, [])
        var image = recordedAppSocket.lastImage
        compare(testHelper.imageSize(image).width, 160)
        compare(testHelper.imageSize(image).height, 40)
        verify(testHelper.litPixels(image) > 50, "the text is drawn")

        // Digits-only texts still go out as text; a moving text not at all.
        recordedAppSocket.clear()
        screen.showSimpleText("12:00")
        screen.showMarqueeText("Hello")
        compare(recordedAppSocket.commands, ['FUNC:showSimpleText()\t"12:00"\tfalse\t40\ttrue'])
        wait(100)
        compare(recordedAppSocket.imageCount, 0)
        verify(!control("showMarqueeButton").visible, "a simple unit has no moving text")
    }

    // A simple unit gets as text only what it can draw, digits and separators, marked digits
    // only; everything else as a picture of the strip.
    function test_simpleUnitTextOrPicture_data() {
        return [
            { tag: "laps", text: "12", digitsOnly: true, picture: false },
            { tag: "minutes and seconds", text: "01:23", digitsOnly: true, picture: false },
            { tag: "a time", text: "00:04:00", digitsOnly: true, picture: false },
            { tag: "a fraction", text: "1.5", digitsOnly: true, picture: false },
            { tag: "digits and a blank", text: "12 34", digitsOnly: true, picture: false },
            { tag: "no text", text: "", digitsOnly: true, picture: false },
            { tag: "LAST LAP", text: "LAST LAP", digitsOnly: true, picture: true },
            { tag: "GO", text: "GO", digitsOnly: true, picture: true },
            { tag: "a minus sign", text: "-5", digitsOnly: true, picture: true },
            { tag: "a digit and a letter", text: "12a", digitsOnly: true, picture: true },
            { tag: "a dash", text: "—", digitsOnly: true, picture: true },
            { tag: "digits not marked", text: "12", digitsOnly: false, picture: true },
            { tag: "text not marked", text: "LAST LAP", digitsOnly: false, picture: true }
        ]
    }

    function test_simpleUnitTextOrPicture(data) {
        recordedAppSocket.setLumetraState({ connected: true, ipAddress: "127.0.0.1", type: "SIMPLE" })
        screen.showSimpleText(data.text, true, 40, data.digitsOnly)
        if (data.picture) {
            tryCompare(recordedAppSocket, "imageCount", 1, 3000)
            compare(recordedAppSocket.commands, [])
        } else {
            compare(recordedAppSocket.commands, [simpleText(data.text, true, 40, true)])
            wait(100) // a picture would be grabbed with the next frame
            compare(recordedAppSocket.imageCount, 0)
        }
        // Any other unit gets the text as it was marked.
        recordedAppSocket.setLumetraState({ connected: true, ipAddress: "127.0.0.1", type: "" })
        recordedAppSocket.clear()
        screen.showSimpleText(data.text, true, 40, data.digitsOnly)
        compare(recordedAppSocket.commands, [simpleText(data.text, true, 40, data.digitsOnly)])
    }

    // The run data's "LAST LAP" reaches a simple unit as a picture, its lap count as text.
    function test_lastLapReachesASimpleUnitAsAPicture() {
        recordedAppSocket.setLumetraState({ connected: true, ipAddress: "127.0.0.1", type: "SIMPLE" })
        control("printLastLapPhrase").checked = true
        control("orbitsShowRemainingLaps").checked = true
        recordedAppSocket.clear()
        orbitsSource.publish(runData(2, "00:04:00", "00:01:00", "GREEN ", "LAPS"))
        compare(recordedAppSocket.commands, [simpleText(2, true, 40, true)])
        orbitsSource.publish(runData(1, "00:04:00", "00:01:00", "GREEN ", "LAPS"))
        tryCompare(recordedAppSocket, "imageCount", 1, 3000)
        compare(recordedAppSocket.commands, [simpleText(2, true, 40, true)])
        verify(testHelper.litPixels(recordedAppSocket.lastImage) > 50, "the text is drawn")
    }

    // F5 and F6 show the operator's texts from their fields, at the field's size; an empty
    // field shows nothing, whatever the strip showed before.
    function test_keysShowTheFieldsTexts_data() {
        return [
            { tag: "F5, moving text", key: Qt.Key_F5, marquee: "Go go go", static: "",
              sent: [hideText, 'FUNC:showMarqueeText()\t"Go go go"'] },
            { tag: "F5, empty", key: Qt.Key_F5, marquee: "", static: "x", sent: [] },
            { tag: "F6, static text", key: Qt.Key_F6, marquee: "", static: "Finish!", size: 30,
              sent: [hideText, simpleText("Finish!", false, 30, false)] },
            { tag: "F6, empty", key: Qt.Key_F6, marquee: "y", static: "", sent: [] }
        ]
    }

    function test_keysShowTheFieldsTexts(data) {
        orbitsSource.publish(runData(3, "00:04:00", "00:01:00", "GREEN ", "LAPS"))
        control("marqueeText").text = data.marquee
        control("staticText").text = data.static
        if (data.size)
            control("staticTextFontSize").value = data.size
        recordedAppSocket.clear()
        keyClick(data.key)
        compare(recordedAppSocket.commands, data.sent)
        if (data.sent.length > 0)
            verify(control("noOrbits").checked, "the timing display is switched off, visibly")
    }

    // A simple unit has no moving text: F5 sends it none, and the row is hidden while it is
    // connected, and back once it has gone.
    function test_noMovingTextForASimpleUnit() {
        control("marqueeText").text = "Go go go"
        recordedAppSocket.setLumetraState({ connected: true, ipAddress: "127.0.0.1", type: "SIMPLE" })
        verify(!control("marqueeText").visible)
        recordedAppSocket.clear()
        keyClick(Qt.Key_F5)
        compare(recordedAppSocket.commands, [])
        screen.showMarqueeText("from the link")
        compare(recordedAppSocket.commands, [])
        recordedAppSocket.setLumetraState({ connected: false, ipAddress: "127.0.0.1", type: "SIMPLE" })
        verify(control("marqueeText").visible)
    }

    function test_panelControls() {
        control("staticText").text = "Finish!"
        control("showStaticText").clicked()
        compare(recordedAppSocket.commands, [hideText, simpleText("Finish!", false, 40, false)])

        // The size buttons change the size of the next text only: nothing is shown or sent,
        // and the timing display stays as it is.
        control("orbitsAutoMode").checked = true
        recordedAppSocket.clear()
        control("staticTextFontSize").value = 30
        control("staticTextFontSize").forceActiveFocus()
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Down)
        compare(recordedAppSocket.commands, [])
        verify(control("orbitsAutoMode").checked)
        control("showStaticText").clicked()
        compare(recordedAppSocket.commands, [hideText, simpleText("Finish!", false, 28, false)])

        recordedAppSocket.clear()

        recordedAppSocket.clear()
        control("marqueeText").text = "Go go go"
        control("showMarqueeButton").clicked()
        compare(recordedAppSocket.commands, [hideText, 'FUNC:showMarqueeText()\t"Go go go"'])
    }

    // A text the strip shows below a legible size is shown, and the panel says so; a text
    // longer than a unit takes cannot be entered.
    function test_staticTextSize_data() {
        return [
            { tag: "short", text: "FINISH", small: false },
            { tag: "long", text: new Array(35).join("Поздравляем победителей! "), small: true }
        ]
    }

    function test_staticTextSize(data) {
        var field = control("staticText")
        var note = control("staticTextTooSmall")
        field.text = data.text
        clickOn(control("showStaticText"))
        compare(overlay.simpleText.text, data.text)
        compare(note.visible, data.small)
        if (data.small) {
            verify(overlay.simpleText.font.pixelSize < 12, overlay.simpleText.font.pixelSize)
            verify(/^Текст слишком длинный: на светофоре \d+ px$/.test(note.text), note.text)
            // Another text in the field: the note was about the one shown.
            field.text = "x"
            verify(!note.visible)
        }
    }

    function test_textsNoLongerThanAUnitTakes_data() {
        return [{ tag: "static", field: "staticText" }, { tag: "moving", field: "marqueeText" }]
    }

    function test_textsNoLongerThanAUnitTakes(data) {
        var field = control(data.field)
        field.forceActiveFocus()
        field.text = new Array(1000).join("a")
        field.cursorPosition = field.text.length
        keyClick(Qt.Key_B)
        keyClick(Qt.Key_C)
        compare(field.text.length, 1000)
    }

    // A paste over the limit is refused whole, with a word under the field; a pasted tab is the
    // blank the strip shows.
    function test_pastes_data() {
        return [
            { tag: "static, too long", field: "staticText", paste: new Array(1201).join("x"), text: "Go", refused: true },
            { tag: "moving, too long", field: "marqueeText", paste: new Array(1201).join("x"), text: "Go", refused: true },
            { tag: "static, a tab", field: "staticText", paste: "a\tb", text: "Goa b", refused: false },
            { tag: "moving, a tab", field: "marqueeText", paste: "\t", text: "Go ", refused: false }
        ]
    }

    function test_pastes(data) {
        var field = control(data.field)
        field.text = "Go"
        field.forceActiveFocus()
        field.cursorPosition = 2
        testHelper.setClipboard(data.paste)
        field.paste()
        compare(field.text, data.text)
        compare(control("textTooLong").visible, data.refused)
        if (!data.refused) {
            screen.operatorStatic(field.text, 30)
            compare(overlay.simpleText.text, data.text)
        }
        // The next edit takes the word away.
        keyClick(Qt.Key_Z)
        verify(!control("textTooLong").visible)
    }

    // Escape in a field cancels the edit: the field shows the value in use, nothing is applied,
    // and the reds stay as they are.
    function test_escapeCancelsTheEdit_data() {
        return [
            { tag: "address", field: "orbitsSourceAddress", inUse: "localhost:50000", typed: "10.0.0.9:5" },
            { tag: "static text", field: "staticText", inUse: "Pit open", typed: "x" },
            { tag: "moving text", field: "marqueeText", inUse: "Go", typed: "y" }
        ]
    }

    function test_escapeCancelsTheEdit(data) {
        var field = control(data.field)
        if (data.field !== "orbitsSourceAddress")
            field.text = data.inUse
        keyClick(Qt.Key_F4)
        compare(reds(), 4)
        field.forceActiveFocus()
        field.selectAll()
        for (var i = 0; i < data.typed.length; ++i)
            keyClick(data.typed.charAt(i))
        compare(field.text, data.typed)
        keyClick(Qt.Key_Escape)
        compare(field.text, data.inUse)
        verify(!field.activeFocus)
        compare(reds(), 4)
        compare(orbitsSource.addresses, ["localhost:50000"])
    }

    // The lap count's field likewise: the count in use, nothing shown.
    function test_escapeCancelsTheLapCount() {
        control("cbShowLaps").checked = true
        var laps = control("lapsCount")
        laps.value = 7
        laps.forceActiveFocus()
        laps.contentItem.selectAll()
        keyClick("3")
        keyClick("2")
        compare(laps.contentItem.text, "32")
        keyClick(Qt.Key_Escape)
        compare(laps.value, 7)
        compare(laps.contentItem.text, "7")
        verify(!laps.activeFocus)
    }

    function test_enterPublishesTheText_data() {
        return [
            { tag: "static text, Return", field: "staticText", key: Qt.Key_Return,
              sent: simpleText("Finish!", false, 40, false) },
            { tag: "static text, keypad Enter", field: "staticText", key: Qt.Key_Enter,
              sent: simpleText("Finish!", false, 40, false) },
            { tag: "moving text, Return", field: "marqueeText", key: Qt.Key_Return,
              sent: 'FUNC:showMarqueeText()\t"Finish!"' }
        ]
    }

    // Enter in a text field does what the button beside it does.
    function test_enterPublishesTheText(data) {
        var field = control(data.field)
        clickOn(field)
        verify(field.activeFocus)
        field.text = "Finish!"
        recordedAppSocket.clear()
        keyClick(data.key)
        compare(recordedAppSocket.commands, [hideText, data.sent])
        verify(overlay.visible)
    }

    function test_brightness() {
        var slider = control("brightnessValue")
        slider.value = 7.6
        slider.value = 7.9
        slider.value = 1
        compare(recordedAppSocket.commands, ["BRIGHT:7", "BRIGHT:7", "BRIGHT:1"])
    }

    function test_addressGoesToTheFeed() {
        compare(orbitsSource.addresses, ["localhost:50000"])
        enterAddress("10.0.0.9:50001")
        compare(orbitsSource.addresses, ["localhost:50000", "10.0.0.9:50001"])
    }

    function test_addressGoesWhenFinished_data() {
        return [
            { tag: "Return", finish: function () { keyClick(Qt.Key_Return) } },
            { tag: "keypad Enter", finish: function () { keyClick(Qt.Key_Enter) } },
            { tag: "leaving the field", finish: function () { clickOn(control("staticText")) } }
        ]
    }

    // Typing an address does not reconnect the feed at each keystroke.
    function test_addressGoesWhenFinished(data) {
        var field = control("orbitsSourceAddress")
        clickOn(field)
        verify(field.activeFocus)
        field.selectAll()
        var typed = "[::1]:50001"
        for (var i = 0; i < typed.length; ++i)
            keyClick(typed.charAt(i))
        compare(field.text, typed)
        compare(orbitsSource.addresses, ["localhost:50000"])
        data.finish()
        compare(orbitsSource.addresses, ["localhost:50000", typed])
        // Nothing new, nothing given again: leaving the field once more keeps the connection.
        clickOn(field)
        clickOn(control("staticText"))
        compare(orbitsSource.addresses, ["localhost:50000", typed])
    }

    function test_addressForms_data() {
        return [
            { tag: "IPv4 and port", text: "192.0.2.10:50001", valid: true },
            { tag: "host name only", text: "timing.local", valid: true },
            { tag: "bracketed IPv6", text: "[::1]:50000", valid: true },
            { tag: "bracketed IPv6 only", text: "[fe80::1%eth0]", valid: true },
            { tag: "highest port", text: "host:65535", valid: true },
            { tag: "no host", text: ":50000", valid: false },
            { tag: "empty", text: "", valid: false },
            { tag: "port 0", text: "host:0", valid: false },
            { tag: "port 65536", text: "host:65536", valid: false },
            { tag: "letters in port", text: "host:5x", valid: false },
            { tag: "IPv6 without brackets", text: "::1:50000", valid: false },
            { tag: "unclosed bracket", text: "[::1:50000", valid: false },
            { tag: "blanks around", text: "  192.0.2.10:50001 ", valid: true },
            { tag: "blanks only", text: "   ", valid: false },
            { tag: "blank inside", text: "192.0.2.10 :50001", valid: false }
        ]
    }

    // An address that cannot be is marked beside the field and never reaches the feed; the field
    // shows the address in use again. Blanks around an address are dropped.
    function test_addressForms(data) {
        var mark = control("addressInvalid")
        var field = control("orbitsSourceAddress")
        compare(mark.text, "")
        enterAddress(data.text)
        compare(mark.text, data.valid ? "" : "неверный адрес")
        compare(field.text, data.valid ? data.text.trim() : "localhost:50000")
        compare(orbitsSource.addresses, data.valid ? ["localhost:50000", data.text.trim()] : ["localhost:50000"])
        // Leaving the field does not apply it either.
        clickOn(control("staticText"))
        compare(orbitsSource.addresses.length, data.valid ? 2 : 1)
    }
}
