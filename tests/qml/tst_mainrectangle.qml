import QtQuick 2.12
import QtTest 1.12
import Lumetra 1.0

// The screen's buttons, keys and push-buttons with the real lights controller.
ScreenTestCase {
    name: "MainRectangle"

    // A start while one runs is ignored: it changes nothing and goes nowhere.
    function test_buttonState_data() {
        return [
            { tag: "standing start", clicks: ["standingStartButton"], state: 2 },
            { tag: "rolling start", clicks: ["rollingStartButton"], state: 3 },
            { tag: "reset after standing start", clicks: ["standingStartButton", "resetButton"], state: 0 },
            { tag: "rolling during a standing start", clicks: ["standingStartButton", "rollingStartButton"],
              state: 2, ignored: [1] },
            { tag: "standing while a rolling start's reds are held",
              clicks: ["rollingStartButton", "standingStartButton"], state: 3, ignored: [1] },
            { tag: "standing after the reset of a rolling start",
              clicks: ["rollingStartButton", "resetButton", "standingStartButton"], state: 2 },
            { tag: "yellow on", clicks: ["yellowSignalButton"], state: 128 },
            { tag: "reset while yellow", clicks: ["yellowSignalButton", "standingStartButton", "resetButton"], state: 128 },
            { tag: "yellow off keeps start bits",
              clicks: ["standingStartButton", "yellowSignalButton", "yellowSignalButton"], state: 2 }
        ]
    }

    function test_buttonState(data) {
        compare(buttons.buttonState, 0)
        var expected = []
        for (var i = 0; i < data.clicks.length; ++i) {
            buttons[data.clicks[i]].clicked()
            if (!data.ignored || data.ignored.indexOf(i) < 0)
                expected.push(buttonText(data.clicks[i]))
        }
        compare(buttons.buttonState, data.state)
        compare(recordedAppSocket.commands, expected)
        compare(control("startIgnoredNotice").visible, data.ignored !== undefined)
    }

    // The signal button looks checked while the yellow signal is on, whoever switched it.
    function test_signalButtonShowsItsState_data() {
        return [
            { tag: "click", toggle: function () { buttons.yellowSignalButton.clicked() } },
            { tag: "key", toggle: function () { keyClick(Qt.Key_F2) } },
            { tag: "push-button", toggle: function () { pushButtons.buttonPressed("signal") } },
            { tag: "peer's call", toggle: function () {
                screen.eval_wrapper("controlButtons.yellowSignalButton.doClick(false)") } }
        ]
    }

    function test_signalButtonShowsItsState(data) {
        var button = buttons.yellowSignalButton
        verify(!button.checked)
        data.toggle()
        verify(lightsController.state.yellowActive)
        verify(button.checked)
        // A reset and a start leave the signal, and its look, on.
        buttons.resetButton.clicked()
        buttons.standingStartButton.clicked()
        verify(button.checked)
        data.toggle()
        verify(!lightsController.state.yellowActive)
        verify(!button.checked)
    }

    function test_buttonsDriveTheLights() {
        buttons.rollingStartButton.clicked()
        compare(reds(), 4)
        buttons.resetButton.clicked()
        compare(reds(), 0)
        buttons.yellowSignalButton.clicked()
        verify(lightsController.state.yellowActive)
        buttons.standingStartButton.clicked()
        tryVerify(function () { return reds() === 1 }, 1000, "red 0 after 20 ms")
    }

    function test_resetRecordsTheTime() {
        var before = Date.now()
        buttons.resetButton.clicked()
        verify(buttons.resetClickedTime >= before && buttons.resetClickedTime <= Date.now())
    }

    function test_remoteClickDoesNotEcho() {
        testHelper.publishControlSocket(recordedControlSocket)
        var before = Date.now()
        buttons.resetButton.doClick(false)
        buttons.rollingStartButton.doClick(false)
        compare(reds(), 4)
        compare(buttons.buttonState, 3)
        verify(buttons.resetClickedTime >= before)
        compare(recordedAppSocket.commands, [])
        compare(recordedControlSocket.commands, [])
    }

    function test_clickGoesToBothLinks() {
        testHelper.publishControlSocket(recordedControlSocket)
        buttons.standingStartButton.clicked()
        compare(recordedAppSocket.commands, [buttonText("standingStartButton")])
        compare(recordedControlSocket.commands, [buttonText("standingStartButton")])
    }

    function test_worksWithoutAnyLink() {
        testHelper.publishAppSocket(null)
        buttons.rollingStartButton.clicked()
        compare(reds(), 4)
        compare(buttons.buttonState, 3)
        compare(recordedAppSocket.commands, [])
    }

    function test_keys_data() {
        return [
            { tag: "Escape", key: Qt.Key_Escape, button: "resetButton" },
            { tag: "F1", key: Qt.Key_F1, button: "resetButton" },
            { tag: "F2", key: Qt.Key_F2, button: "yellowSignalButton" },
            { tag: "F3", key: Qt.Key_F3, button: "standingStartButton" },
            { tag: "F4", key: Qt.Key_F4, button: "rollingStartButton" },
            { tag: "other key", key: Qt.Key_A, button: "" },
            { tag: "Space", key: Qt.Key_Space, button: "" }
        ]
    }

    // The operator's keys click their button; a start and the yellow take the strip for the
    // lamps (its text waits), a reset with no start leaves it; no other key changes what the
    // strip shows.
    function test_keys(data) {
        screen.showSimpleText("FINISH", false, 30, false)
        recordedAppSocket.clear()
        keyClick(data.key)
        var held = data.button === "standingStartButton" || data.button === "rollingStartButton"
                   || data.button === "yellowSignalButton"
        compare(overlay.visible, !held)
        compare(overlay.simpleText.visible, !held)
        compare(recordedAppSocket.commands, data.button === "" ? []
                : held ? [hideText.replace("false", "true"), buttonText(data.button)] : [buttonText(data.button)])
    }

    // Nor does any other key end a manual mode.
    function test_otherKeysKeepTheManualMode() {
        control("cbShowLaps").checked = true
        lumetraBlockFocus()
        recordedAppSocket.clear()
        keyClick(Qt.Key_Space)
        keyClick(Qt.Key_A)
        verify(control("cbShowLaps").checked)
        compare(recordedAppSocket.commands, [])
    }

    function lumetraBlockFocus() {
        findChild(screen, "lumetraBlock").forceActiveFocus()
    }

    // The button clicks sent, leaving out what the strip's display sends meanwhile.
    function clicksSent() {
        return recordedAppSocket.commands.filter(function (c) { return c.indexOf("doClick") >= 0 })
    }

    // A control the operator clicks: by objectName, or one of the four buttons.
    function clickTarget(name) {
        return buttons.hasOwnProperty(name) ? buttons[name] : control(name)
    }

    function test_keysAfterAClick_data() {
        return [
            { tag: "button", name: "resetButton" },
            { tag: "panel button", name: "showStaticText" },
            { tag: "radio button", name: "orbitsShowElapsedTime" },
            { tag: "check box", name: "printLastLapPhrase" },
            { tag: "slider", name: "brightnessValue" },
            { tag: "strip", name: "lumetraBlock" },
            { tag: "text field", name: "staticText", editing: true },
            { tag: "number field", name: "lapsCount", enable: "cbShowLaps", editing: true }
        ]
    }

    function test_keysAfterAClick(data) {
        if (data.enable)
            control(data.enable).checked = true
        var target = clickTarget(data.name)
        var textBefore = target.text
        clickOn(target)
        recordedAppSocket.clear()

        // Space does not click what was clicked.
        keyClick(Qt.Key_Space)
        compare(clicksSent(), [])

        recordedAppSocket.clear()
        keyClick(Qt.Key_F3)
        compare(clicksSent(), [buttonText("standingStartButton")])
        tryVerify(function () { return reds() === 1 }, 1000)
        compare(buttons.buttonState, 2)

        recordedAppSocket.clear()
        keyClick(Qt.Key_F1)
        compare(clicksSent(), [buttonText("resetButton")])
        compare(reds(), 0)
        compare(buttons.buttonState, 0)
        // The keys typed nothing into a field.
        if (data.name === "staticText")
            compare(target.text, textBefore + " ")

        // Escape in a control being edited only leaves it; then, or anywhere else, it resets.
        keyClick(Qt.Key_F4)
        compare(reds(), 4)
        clickOn(target)
        keyClick(Qt.Key_Escape)
        compare(reds(), data.editing ? 4 : 0)
        if (data.editing) {
            verify(!target.activeFocus)
            keyClick(Qt.Key_Escape)
            compare(reds(), 0)
        }

        // Escape cancelled what was typed there.
        if (data.name === "staticText")
            compare(target.text, textBefore)
    }

    function test_f3LightsTheRedsOneSecondApart() {
        keyClick(Qt.Key_F3)
        tryVerify(function () { return reds() === 1 }, 1000)
        var first = Date.now()
        tryVerify(function () { return reds() === 2 }, 2000)
        verify(Date.now() - first >= 900, "red 1 a second after red 0")
        keyClick(Qt.Key_Escape)
        compare(reds(), 0)
    }

    function test_pushButtons_data() {
        return [
            { tag: "reset", name: "reset", button: "resetButton" },
            { tag: "signal", name: "signal", button: "yellowSignalButton" },
            { tag: "standingStart", name: "standingStart", button: "standingStartButton" },
            { tag: "rollingStart", name: "rollingStart", button: "rollingStartButton" },
            { tag: "unknown name", name: "launch", button: "" },
            { tag: "wrong case", name: "Reset", button: "" }
        ]
    }

    function test_pushButtons(data) {
        pushButtons.buttonPressed(data.name)
        compare(recordedAppSocket.commands,
                data.button === "" ? [] : [buttonText(data.button)])
    }

    // A phone's press is the button's own click, sent on to the unit; nothing else is pressed.
    function test_phonePresses_data() {
        return [
            { tag: "reset", name: "reset", button: "resetButton" },
            { tag: "signal", name: "signal", button: "yellowSignalButton" },
            { tag: "standingStart", name: "standingStart", button: "standingStartButton" },
            { tag: "rollingStart", name: "rollingStart", button: "rollingStartButton" },
            { tag: "unknown name", name: "toString", button: "" }
        ]
    }

    function test_phonePresses(data) {
        testHelper.publishPhoneRemote(phoneRemote)
        try {
            phoneRemote.pressRequested(data.name, "10.0.0.23")
            compare(recordedAppSocket.commands,
                    data.button === "" ? [] : [buttonText(data.button)])
        } finally {
            testHelper.publishPhoneRemote(null)
        }
    }

    function test_hideAllAnimationsText() {
        screen.hideAllAnimations(true)
        screen.hideAllAnimations()
        compare(recordedAppSocket.commands, ["FUNC:hideAllAnimations()\ttrue", hideText])
    }
}
