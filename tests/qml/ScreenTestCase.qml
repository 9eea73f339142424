import QtQuick 2.12
import QtTest 1.12
import Lumetra 1.0

// A test case with a fresh operator screen for every test: the real lights controller, a
// recording app link, a stand-in timing feed; the yellow lamp off and the reds dark.
TestCase {
    id: testCase
    when: windowShown
    visible: true
    width: 800
    height: 600

    readonly property string hideText: "FUNC:hideAllAnimations()\tfalse"
    property var screen: null
    property var buttons: null
    property var overlay: null
    property var display: null

    Component {
        id: screenComponent
        Loader { anchors.fill: parent; source: "qrc:/MainRectangle.qml" }
    }

    function init() {
        loader = null
        wait(0) // lets the screen of the test before go, with its stored settings
        testHelper.clearStoredSettings()
        testHelper.publishAppSocket(recordedAppSocket)
        testHelper.publishControlSocket(null)
        recordedAppSocket.setLumetraState({})
        recordedAppSocket.setBusyPort(0)
        recordedControlSocket.setBusyPort(0)
        orbitsSource.clear()
        testHelper.freshStrip()
        restartScreen()
        if (lightsController.state.yellowActive)
            lightsController.toggleYellow(ActionOrigin.Screen)
        lightsController.resetReds(ActionOrigin.Screen)
        // The lamps let the strip go after the last test's start.
        testHelper.advanceStripClock(5000)
        findChild(screen, "lumetraBlock").forceActiveFocus()
        recordedAppSocket.clear()
        recordedControlSocket.clear()
    }

    property var loader: null

    // The keys as the window system gives them to the window, each event with a time stamp of
    // its own, keyGapMs after the last: the operator's keys tell a held key from a press by the
    // events' times, so a test's keys must not all come within one millisecond.
    property real keyTime: 100000
    readonly property int keyGapMs: 100

    function sendKey(press, key, modifiers, autoRepeat) {
        keyTime += keyGapMs
        testHelper.sendKey(testCase, press, key, modifiers === undefined ? Qt.NoModifier : modifiers,
                           autoRepeat === true, keyTime)
    }
    function keyPress(key, modifiers) { sendKey(true, key, modifiers) }
    function keyRelease(key, modifiers) { sendKey(false, key, modifiers) }
    function keyClick(key, modifiers) {
        sendKey(true, key, modifiers)
        sendKey(false, key, modifiers)
    }

    // A new screen in place of the old one, as after a restart of the program.
    function restartScreen() {
        if (loader) {
            loader.destroy()
            wait(0)
        }
        loader = createTemporaryObject(screenComponent, testCase)
        tryCompare(loader, "status", Loader.Ready)
        screen = loader.item
        screenDrawn = false
        buttons = findChild(screen, "controlButtons")
        overlay = findChild(screen, "scrollingText")
        display = findChild(screen, "displayBlock")
        verify(buttons && overlay && display)
    }

    function cleanupTestCase() {
        testHelper.publishAppSocket(recordedAppSocket)
        recordedAppSocket.setLumetraState({})
    }

    function control(name) {
        var item = findChild(screen, name)
        verify(item, "no item " + name)
        return item
    }

    property bool screenDrawn: false

    // Clicks as the operator does: on the screen as drawn, its positioners laid out, the panel
    // scrolled so that the item shows.
    function clickOn(item) {
        if (!screenDrawn)
            screenDrawn = waitForRendering(screen)
        scrollTo(item)
        mouseClick(item)
    }

    function scrollTo(item) {
        var view = findChild(screen, "panelView")
        var top = item.mapToItem(view, 0, 0).y
        if (top < 0 || top + item.height > view.height) {
            view.contentY = Math.max(0, Math.min(view.contentHeight - view.height,
                                                 view.contentY + top - view.height / 2))
            waitForRendering(screen)
        }
    }

    // Types nothing: sets the address field's text and presses Enter in it, as the operator
    // finishes an address.
    function enterAddress(text) {
        var field = control("orbitsSourceAddress")
        field.forceActiveFocus()
        field.text = text
        keyClick(Qt.Key_Return)
    }

    function buttonText(name) {
        return "FUNC:controlButtons." + name + ".doClick(false)"
    }

    function reds() {
        var s = lightsController.state
        return [s.red0Light, s.red1Light, s.red2Light, s.red3Light].filter(function (v) { return v }).length
    }

    // The text that showSimpleText sends for a value with the given arguments.
    function simpleText(value, keepOrbits, fontSize, digitsOnly) {
        return "FUNC:showSimpleText()\t\"" + value + "\"\t" + keepOrbits + "\t" + fontSize + "\t" + digitsOnly
    }

    // As the feed gives it; a finish flag finishes the run, as the feed works it out.
    function runData(laps, toGo, elapsed, flag, mode, finished) {
        return { remainingLaps: laps, remainingTime: toGo, timeOfDay: "12:00:00",
                 elapsedTime: elapsed, flagState: flag, runMode: mode,
                 finished: finished === undefined ? flag === "FINISH" : finished }
    }
}
