import QtQuick 2.12
import QtTest 1.12

// What the screen makes of a feed that has gone quiet, and of the flag.
ScreenTestCase {
    name: "FeedState"

    readonly property string blankText: "FUNC:hideAllAnimations()\ttrue"

    function shown() {
        return overlay.visible && overlay.simpleText.visible ? overlay.simpleText.text : null
    }

    // A heartbeat record as the feed reports it: the age goes back to 0 before the run data.
    function heartbeat(run) {
        orbitsSource.setHeartbeatAge(0)
        orbitsSource.publish(run)
    }

    function timedRun() {
        return runData(9999, "00:02:10", "00:02:50", "GREEN ", "TIMETOGO")
    }

    // A timed run has no lap count to show: laps to go are shown from a run of laps.
    function lapsRun() {
        return runData(12, "00:00:00", "00:02:50", "GREEN ", "LAPS")
    }

    function test_connectionLine_data() {
        return [
            { tag: "connected, no heartbeat yet", connected: true, age: -1, text: "подключен" },
            { tag: "connected, 4 s", connected: true, age: 4, text: "подключен" },
            { tag: "connected, 5 s", connected: true, age: 5, text: "подключен, нет данных 5 с" },
            { tag: "disconnected, 0 s", connected: false, age: 0, text: "отключен" },
            { tag: "disconnected, 73 s", connected: false, age: 73, text: "отключен, нет данных 73 с" },
            { tag: "refused", connected: false, age: -1, reason: "соединение отклонено",
              text: "отключен, соединение отклонено" },
            { tag: "host not found, 73 s", connected: false, age: 73, reason: "узел не найден",
              text: "отключен, узел не найден" },
            { tag: "no answer", connected: false, age: 0, reason: "нет ответа", text: "отключен, нет ответа" }
        ]
    }

    // The connection line says what is wrong: the silence of a live feed, or why it is down; both
    // in the warning colour.
    function test_connectionLine(data) {
        var status = control("orbitsStatus")
        orbitsSource.setSourceConnected(data.connected)
        orbitsSource.setHeartbeatAge(data.age)
        orbitsSource.setDownReason(data.reason || "")
        compare(status.text, data.text)
        compare(Qt.colorEqual(status.color, "black"), data.age < 5 && !data.reason)
        verify(status.implicitWidth <= status.width)
        orbitsSource.setSourceConnected(false)
        orbitsSource.setDownReason("")
    }

    function test_connectionLineCountsUp() {
        var status = control("orbitsStatus")
        var width = status.width
        for (var age = 5; age <= 100000; age *= 10) {
            orbitsSource.setHeartbeatAge(age)
            compare(status.text, "отключен, нет данных " + age + " с")
        }
        // The box keeps its width while the count grows.
        orbitsSource.setHeartbeatAge(99999)
        compare(status.width, width)
        verify(status.implicitWidth <= status.width)
    }

    function test_flag_data() {
        return [
            { tag: "no run data", flag: undefined, text: "" },
            { tag: "six blanks", flag: "      ", text: "нет" },
            { tag: "green, blanks after", flag: "GREEN ", text: "зелёный" },
            { tag: "as the timing software writes it", flag: "Yellow", text: "жёлтый" },
            { tag: "red", flag: "Red   ", text: "красный" },
            { tag: "blanks around and inside", flag: " GR EEN ", text: "GR EEN" },
            { tag: "finish", flag: "FINISH", text: "финиш" },
            { tag: "a flag the program does not know", flag: "PURPLE", text: "PURPLE" },
            { tag: "fewer blanks", flag: "   ", text: "" },
            { tag: "markup", flag: "<B></B>", text: "<B></B>" }
        ]
    }

    function test_flag(data) {
        if (data.flag !== undefined)
            heartbeat(runData(3, "00:04:00", "00:01:00", data.flag, "LAPS"))
        var row = control("flagStatus")
        compare(row.text, data.text)
        // Shown as it came: markup from the feed is no markup here.
        compare(row.implicitWidth > 0, data.text !== "")
    }

    // With the box checked the timing text goes after 10 s without a heartbeat record, and only
    // the timing text.
    function test_blankWhenStale_data() {
        return [
            { tag: "box unchecked", box: false, setUp: "automatic", age: 60, blanked: false },
            { tag: "9 s", box: true, setUp: "automatic", age: 9, blanked: false },
            { tag: "automatic, 10 s", box: true, setUp: "automatic", age: 10, blanked: true },
            { tag: "time to go, 10 s", box: true, setUp: "orbitsShowRemainingTime", age: 10, blanked: true },
            { tag: "laps to go, 12 s", box: true, setUp: "orbitsShowRemainingLaps", age: 12, blanked: true },
            { tag: "run time, 10 s", box: true, setUp: "orbitsShowElapsedTime", age: 10, blanked: true },
            { tag: "operator text", box: true, setUp: "staticText", age: 60, blanked: false },
            { tag: "moving text", box: true, setUp: "marqueeText", age: 60, blanked: false },
            { tag: "manual laps", box: true, setUp: "manualLaps", age: 60, blanked: false },
            { tag: "countdown", box: true, setUp: "countdown", age: 60, blanked: false },
            { tag: "timing off", box: true, setUp: "noOrbits", age: 60, blanked: false }
        ]
    }

    function test_blankWhenStale(data) {
        control("blankWhenStale").checked = data.box
        if (data.setUp.indexOf("orbits") === 0)
            control(data.setUp).checked = true
        heartbeat(data.setUp === "orbitsShowRemainingLaps" ? lapsRun() : timedRun())
        if (data.setUp === "staticText")
            screen.showSimpleText("Финал в 15:00", false, 20, false)
        else if (data.setUp === "marqueeText")
            screen.showMarqueeText("Финал в 15:00")
        else if (data.setUp === "manualLaps")
            control("cbShowLaps").checked = true
        else if (data.setUp === "countdown")
            control("cbShowTime").checked = true
        else if (data.setUp === "noOrbits")
            control("noOrbits").checked = true // the last time stays on the strip
        var overlayBefore = overlay.visible
        var before = shown()
        verify(overlayBefore)
        var selection = control(data.setUp.indexOf("orbits") === 0 || data.setUp === "noOrbits"
                                ? data.setUp : "orbitsAutoMode")
        var selected = selection.checked
        recordedAppSocket.clear()

        for (var age = 1; age <= data.age; ++age)
            orbitsSource.setHeartbeatAge(age)
        compare(overlay.visible, !data.blanked)
        compare(shown(), data.blanked ? null : before)
        compare(recordedAppSocket.commands, data.blanked ? [blankText] : [])
        // The timing selection and the manual modes stay as they were.
        compare(selection.checked, selected)
        compare(control("cbShowLaps").checked, data.setUp === "manualLaps")
        compare(control("cbShowTime").checked, data.setUp === "countdown")
    }

    function test_blankedOnceAndShownByTheNextHeartbeat() {
        control("blankWhenStale").checked = true
        heartbeat(timedRun())
        compare(shown(), "00:02:10")
        recordedAppSocket.clear()
        for (var age = 1; age <= 30; ++age)
            orbitsSource.setHeartbeatAge(age)
        compare(recordedAppSocket.commands, [blankText])
        compare(shown(), null)

        recordedAppSocket.clear()
        heartbeat(runData(9999, "00:02:09", "00:02:51", "GREEN ", "TIMETOGO"))
        compare(shown(), "00:02:09")
        compare(recordedAppSocket.commands, [simpleText("00:02:09", true, 40, true)])

        // Quiet again: blanked again.
        recordedAppSocket.clear()
        orbitsSource.setHeartbeatAge(10)
        compare(shown(), null)
        compare(recordedAppSocket.commands, [blankText])
    }

    // A fixed timing selection during held reds: the lamps keep the strip, nothing is sent, and a
    // quiet feed changes nothing of them.
    function test_lampsStayAsTheyAre() {
        control("blankWhenStale").checked = true
        control("orbitsShowRemainingTime").checked = true
        buttons.rollingStartButton.clicked()
        compare(reds(), 4)
        recordedAppSocket.clear()
        heartbeat(timedRun())
        compare(shown(), null)
        var lamps = JSON.stringify(lightsController.state)
        var buttonState = buttons.buttonState
        orbitsSource.setHeartbeatAge(10)
        compare(shown(), null)
        compare(JSON.stringify(lightsController.state), lamps)
        compare(buttons.buttonState, buttonState)
        compare(recordedAppSocket.commands, [])
    }

    function test_nothingWhileTheLampsHoldTheStrip() {
        // Automatic mode after a start: the strip shows the lamps, there is no text to hide.
        control("blankWhenStale").checked = true
        buttons.standingStartButton.clicked()
        heartbeat(timedRun())
        compare(overlay.visible, false)
        recordedAppSocket.clear()
        orbitsSource.setHeartbeatAge(10)
        compare(recordedAppSocket.commands, [])
    }

    function test_checkedWhileAlreadyQuiet() {
        control("blankWhenStale").checked = false
        heartbeat(timedRun())
        orbitsSource.setHeartbeatAge(25)
        compare(shown(), "00:02:10")
        recordedAppSocket.clear()
        control("blankWhenStale").checked = true
        compare(shown(), null)
        compare(recordedAppSocket.commands, [blankText])
    }

    // Blanking a quiet feed is on where nothing is stored; what is stored wins.
    function test_blankingOnByDefault() {
        verify(control("blankWhenStale").checked)
        testHelper.storeSetting("Orbits/blankWhenStale", false)
        restartScreen()
        verify(!control("blankWhenStale").checked)
    }

    // A new address, a reconnect or a lost feed: the feed's run data goes, and with it at once
    // the value, "LAST LAP" or the finish on the strip and the panel's figures.
    function test_nothingStaleWhenTheFeedGoes_data() {
        return [
            { tag: "LAST LAP", setUp: "orbitsShowRemainingLaps", run: runData(1, "00:00:00", "00:09:00", "GREEN ", "LAPS"),
              shown: "LAST LAP" },
            { tag: "time to go", setUp: "orbitsShowRemainingTime", run: timedRun(), shown: "00:02:10" },
            { tag: "finish", setUp: "orbitsAutoMode", run: runData(0, "00:00:00", "00:10:00", "FINISH", "LAPS"),
              shown: "FINISH" }
        ]
    }

    function test_nothingStaleWhenTheFeedGoes(data) {
        control(data.setUp).checked = true
        control("printLastLapPhrase").checked = true
        heartbeat(data.run)
        compare(shown(), data.shown)
        recordedAppSocket.clear()
        orbitsSource.publish({})
        compare(shown(), null)
        compare(recordedAppSocket.commands, [blankText])
        for (var name of ["elapsedTimeStatus", "remainingTimeStatus", "remainingLapsStatus", "flagStatus"])
            compare(control(name).text, "", name)
        verify(control(data.setUp).checked, "the selection stays")
    }

    // "Не использовать", chosen by the operator, takes the timing value off the strip.
    function test_timingOffClearsTheValue() {
        control("orbitsShowRemainingTime").checked = true
        heartbeat(timedRun())
        compare(shown(), "00:02:10")
        recordedAppSocket.clear()
        clickOn(control("noOrbits"))
        verify(control("noOrbits").checked)
        compare(shown(), null)
        compare(recordedAppSocket.commands, [blankText])
    }
}
