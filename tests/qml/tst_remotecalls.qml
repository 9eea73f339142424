import QtQuick 2.12
import QtTest 1.12
import Lumetra 1.0

// Calls from the peer: exactly the remote vocabulary is run; everything else is refused with a
// warning and has no effect.
ScreenTestCase {
    name: "RemoteCalls"

    function test_accepted_data() {
        return [
            { tag: "switchToOrbits", text: "switchToOrbits()", sent: ["FUNC:switchToOrbits()"] },
            { tag: "switchOffOrbits", text: "switchOffOrbits()", sent: ["FUNC:switchOffOrbits()"] },
            { tag: "hideAllAnimations", text: "hideAllAnimations()", sent: [hideText] },
            { tag: "hideAllAnimations(true)", text: "hideAllAnimations(true)",
              sent: ["FUNC:hideAllAnimations()\ttrue"] },
            { tag: "showMarqueeText", text: 'showMarqueeText("Team "Fast", 3 laps")',
              sent: ['FUNC:showMarqueeText()\t"Team "Fast", 3 laps"'], marquee: 'Team "Fast", 3 laps' },
            { tag: "call hidden in a text", text: 'showMarqueeText("x"); Qt.quit(); ("y")',
              sent: ['FUNC:showMarqueeText()\t"x"); Qt.quit(); ("y"'], marquee: 'x"); Qt.quit(); ("y' },
            { tag: "showSimpleText", text: 'showSimpleText("12:00")',
              sent: [simpleText("12:00", false, 40, true)], simple: "12:00" },
            { tag: "showSimpleText keepOrbits", text: 'showSimpleText("7",true)',
              sent: [simpleText("7", true, 40, true)], simple: "7" },
            { tag: "showSimpleText font size", text: 'showSimpleText("7",false,30)',
              sent: [simpleText("7", false, 30, true)], simple: "7" },
            { tag: "showSimpleText all four", text: 'showSimpleText("a,b",false,30,false)',
              sent: [simpleText("a,b", false, 30, false)], simple: "a,b" },
            { tag: "showSimpleText text with a tail of its own",
              text: 'showSimpleText("x",true",false,40,true)',
              sent: [simpleText('x",true', false, 40, true)], simple: 'x",true' },
            { tag: "reset without echo", text: "controlButtons.resetButton.doClick(false)",
              sent: [] },
            { tag: "standing start without echo", text: "controlButtons.standingStartButton.doClick(false)",
              sent: [], buttonState: 2 },
            { tag: "rolling start", text: "controlButtons.rollingStartButton.doClick(true)",
              sent: [buttonText("rollingStartButton")], buttonState: 3, reds: 4 },
            { tag: "yellow", text: "controlButtons.yellowSignalButton.doClick(false)",
              sent: [], buttonState: 128 }
        ]
    }

    function test_accepted(data) {
        screen.eval_wrapper(data.text)
        compare(recordedAppSocket.commands, data.sent)
        if (data.marquee !== undefined)
            compare(overlay.marqueeText.text, data.marquee)
        if (data.simple !== undefined)
            compare(overlay.simpleText.text, data.simple)
        compare(buttons.buttonState, data.buttonState === undefined ? 0 : data.buttonState)
        compare(reds(), data.reds === undefined ? 0 : data.reds)
    }

    function test_refused_data() {
        return [
            { tag: "Qt.quit", text: "Qt.quit()" },
            { tag: "window close", text: "mainWindow.close()" },
            { tag: "controller directly", text: "lightsController.doStandingStart()" },
            { tag: "link directly", text: 'appSocket.sendCommand("x")' },
            { tag: "second statement", text: "switchToOrbits(); Qt.quit()" },
            { tag: "second call after a click",
              text: "controlButtons.resetButton.doClick(false);lightsController.doRollingStart()" },
            { tag: "trailing semicolon", text: "switchToOrbits();" },
            { tag: "bad boolean", text: "hideAllAnimations(1)" },
            { tag: "unquoted text", text: "showSimpleText(12)" },
            { tag: "five arguments", text: 'showSimpleText("a",false,40,true,1)' },
            { tag: "expression as font size", text: 'showSimpleText("a",false,Qt.quit(),true)' },
            { tag: "other button member", text: "controlButtons.resetButton.clicked()" },
            { tag: "unknown button", text: "controlButtons.quitButton.doClick(false)" },
            { tag: "settings", text: 'orbitsSourceAddress.text = "evil:1"' },
            { tag: "empty", text: "" },
            { tag: "eval", text: "eval_wrapper(\"Qt.quit()\")" }
        ]
    }

    function test_refused(data) {
        ignoreWarning(new RegExp("Refused remote call"))
        screen.eval_wrapper(data.text)
        compare(recordedAppSocket.commands, [])
        compare(reds(), 0)
        compare(buttons.buttonState, 0)
        verify(!overlay.visible)
        compare(control("orbitsSourceAddress").text, "localhost:50000")
    }

    function test_bothLinksDeliverCalls() {
        recordedAppSocket.receive("controlButtons.standingStartButton.doClick(false)")
        compare(buttons.buttonState, 2)
        testHelper.publishControlSocket(recordedControlSocket)
        recordedControlSocket.receive("controlButtons.resetButton.doClick(false)")
        recordedControlSocket.receive("controlButtons.rollingStartButton.doClick(false)")
        compare(buttons.buttonState, 3)
        compare(reds(), 4)
        compare(recordedControlSocket.commands, [])
    }
}
