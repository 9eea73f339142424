import QtQuick 2.12
import QtTest 1.12
import Lumetra 1.0

// One physical press, one action: key sequences as the window system gives them (each event
// with its own time stamp), against what the unit receives.
ScreenTestCase {
    id: repeatCase
    name: "KeyRepeat"

    // "p" a press, "P" a press marked as a repeat, "r" a release, "R" a release so marked, each
    // with its time in ms from the sequence's start.
    function play(key, events) {
        var base = keyTime + 10000
        var last = 0
        for (var i = 0; i < events.length; ++i) {
            var kind = events[i].charAt(0)
            last = parseInt(events[i].substring(1), 10)
            testHelper.sendKey(repeatCase, kind === "p" || kind === "P", key, Qt.NoModifier,
                               kind === "P" || kind === "R", base + last)
        }
        keyTime = base + last
    }

    // A key held for 2 s, as X repeats it on a loaded machine: after 660 ms a release and a
    // press at the same instant every 40 ms, neither marked as a repeat.
    function heldUnmarked() {
        var events = ["p0"]
        for (var t = 660; t < 2000; t += 40)
            events.push("r" + t, "p" + t)
        events.push("r2000")
        return events
    }

    // The same where the window system marked each repeat.
    function heldMarked() {
        var events = ["p0"]
        for (var t = 660; t < 2000; t += 40)
            events.push("R" + t, "P" + t)
        events.push("r2000")
        return events
    }

    function clicksSent() {
        return recordedAppSocket.commands.filter(function (c) { return c.indexOf("doClick") >= 0 })
    }

    function test_sequences_data() {
        return [
            { tag: "F3 held, repeats unmarked", key: Qt.Key_F3, events: heldUnmarked(),
              sent: ["standingStartButton"] },
            { tag: "F3 held, repeats marked", key: Qt.Key_F3, events: heldMarked(), sent: ["standingStartButton"] },
            { tag: "F4 held", key: Qt.Key_F4, events: heldUnmarked(), sent: ["rollingStartButton"] },
            { tag: "F2 held: the yellow goes on once and stays on", key: Qt.Key_F2, events: heldUnmarked(),
              sent: ["yellowSignalButton"], yellow: true },
            { tag: "F1 held", key: Qt.Key_F1, events: heldUnmarked(), sent: ["resetButton"] },
            { tag: "Escape held", key: Qt.Key_Escape, events: heldUnmarked(), sent: ["resetButton"] },
            { tag: "F2 held, presses alone (no releases)", key: Qt.Key_F2,
              events: ["p0", "P660", "P700", "P740", "r800"], sent: ["yellowSignalButton"], yellow: true },
            { tag: "F2 pressed twice, 150 ms apart", key: Qt.Key_F2, events: ["p0", "r80", "p150", "r230"],
              sent: ["yellowSignalButton", "yellowSignalButton"], yellow: false },
            { tag: "F3 twice in 3 s: the second is ignored", key: Qt.Key_F3,
              events: ["p0", "r100", "p2300", "r2400"], sent: ["standingStartButton"], ignored: true },
            { tag: "F1 twice", key: Qt.Key_F1, events: ["p0", "r100", "p300", "r400"],
              sent: ["resetButton", "resetButton"] }
        ]
    }

    function test_sequences(data) {
        play(data.key, data.events)
        compare(clicksSent(), data.sent.map(function (button) { return buttonText(button) }))
        if (data.yellow !== undefined)
            compare(lightsController.state.yellowActive, data.yellow)
        compare(control("startIgnoredNotice").visible, data.ignored === true)
    }

    // Enter held in the text field shows its text once; a held F6 likewise.
    function test_heldEnterAndF6_data() {
        return [{ tag: "Enter", key: Qt.Key_Return, field: true }, { tag: "F6", key: Qt.Key_F6, field: false }]
    }

    function test_heldEnterAndF6(data) {
        var field = control("staticText")
        field.text = "Finish!"
        if (data.field)
            field.forceActiveFocus()
        recordedAppSocket.clear()
        play(data.key, heldUnmarked())
        compare(recordedAppSocket.commands.filter(function (c) { return c.indexOf("showSimpleText") >= 0 }),
                [simpleText("Finish!", false, 40, false)])
        compare(field.text, "Finish!")
    }

    // An operator's key held in a field types nothing there and acts once.
    function test_heldKeyInAField() {
        var field = control("staticText")
        field.text = "a"
        field.forceActiveFocus()
        play(Qt.Key_F4, heldUnmarked())
        compare(field.text, "a")
        compare(clicksSent(), [buttonText("rollingStartButton")])
    }
}
