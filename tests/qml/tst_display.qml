import QtQuick 2.12
import QtTest 1.12
import ScoreboardStyle 1.0

// What the strip shows from the run data, the manual modes and the countdown.
ScreenTestCase {
    name: "Display"

    function shown() {
        return overlay.visible && overlay.simpleText.visible ? overlay.simpleText.text : null
    }

    // The lamps keep the strip from a start until 5 s after its reset, and while the yellow is
    // on, whatever the timing selection; the strip model's clock counts the 5 s.
    function test_lampsOwnTheStrip_data() {
        return [
            { tag: "automatic, never started", setUp: "orbitsAutoMode", clicks: [], shown: true },
            { tag: "automatic, after a standing start", setUp: "orbitsAutoMode", clicks: ["standingStartButton"],
              shown: false },
            { tag: "automatic, yellow on", setUp: "orbitsAutoMode", clicks: ["yellowSignalButton"], shown: false },
            { tag: "automatic, 4999 ms after the reset", setUp: "orbitsAutoMode",
              clicks: ["rollingStartButton", "resetButton"], after: 4999, shown: false },
            { tag: "automatic, 5000 ms after the reset", setUp: "orbitsAutoMode",
              clicks: ["rollingStartButton", "resetButton"], after: 5000, shown: true },
            { tag: "time to go during held reds", setUp: "orbitsShowRemainingTime",
              clicks: ["rollingStartButton"], shown: false },
            { tag: "laps to go during a standing start", setUp: "orbitsShowRemainingLaps",
              clicks: ["standingStartButton"], shown: false },
            { tag: "run time under the yellow", setUp: "orbitsShowElapsedTime", clicks: ["yellowSignalButton"],
              shown: false },
            { tag: "run time, yellow off again", setUp: "orbitsShowElapsedTime",
              clicks: ["yellowSignalButton", "yellowSignalButton"], shown: true }
        ]
    }

    function test_lampsOwnTheStrip(data) {
        control(data.setUp).checked = true
        for (var i = 0; i < data.clicks.length; ++i)
            buttons[data.clicks[i]].clicked()
        if (data.after !== undefined)
            testHelper.advanceStripClock(data.after)
        recordedAppSocket.clear()
        orbitsSource.publish(runData(7, "00:04:00", "00:01:00", "GREEN ", "LAPS"))
        var value = { orbitsAutoMode: "7", orbitsShowRemainingTime: "00:04:00", orbitsShowRemainingLaps: "7",
                      orbitsShowElapsedTime: "00:01:00" }[data.setUp]
        compare(shown(), data.shown ? value : null)
        compare(recordedAppSocket.commands, data.shown ? [simpleText(value, true, 40, true)] : [])
    }

    // F6 during held reds shows nothing; its text shows when the lamps let go, and a manual lap
    // count survives a start.
    function test_textChosenDuringAStart_data() {
        return [
            { tag: "F6", act: function () { control("staticText").text = "Pit open"; keyClick(Qt.Key_F6) },
              text: "Pit open", sent: simpleText("Pit open", false, 40, false) },
            { tag: "manual laps", act: function () { control("cbShowLaps").checked = true },
              text: "0", sent: simpleText(0, false, 40, true) }
        ]
    }

    function test_textChosenDuringAStart(data) {
        if (data.tag === "manual laps")
            data.act()
        keyClick(Qt.Key_F4)
        if (data.tag !== "manual laps")
            data.act()
        compare(shown(), null)
        keyClick(Qt.Key_F1)
        testHelper.advanceStripClock(4999)
        compare(shown(), null)
        recordedAppSocket.clear()
        testHelper.advanceStripClock(1)
        compare(shown(), data.text)
        compare(recordedAppSocket.commands, [data.sent])
        if (data.tag === "manual laps")
            verify(control("cbShowLaps").checked)
    }

    function test_automaticModeKinds_data() {
        return [
            { tag: "laps", mode: "LAPS", shown: "3" },
            { tag: "time to go", mode: "TIMETOGO", shown: "00:04:00" },
            { tag: "elapsed time", mode: "ELAPSEDTIME", shown: "00:01:00" },
            { tag: "not settled", mode: "undefined", shown: null }
        ]
    }

    function test_automaticModeKinds(data) {
        orbitsSource.publish(runData(3, "00:04:00", "00:01:00", "GREEN ", data.mode))
        compare(shown(), data.shown)
    }

    function test_flags_data() {
        return [
            { tag: "finish, automatic", flag: "FINISH", selection: "orbitsAutoMode", shown: "FINISH" },
            { tag: "no flag, automatic", flag: "      ", selection: "orbitsAutoMode", shown: null },
            { tag: "finish, time to go", flag: "FINISH", selection: "orbitsShowRemainingTime", shown: "FINISH" },
            { tag: "no flag, laps", flag: "      ", selection: "orbitsShowRemainingLaps", shown: "3" },
            { tag: "finish, elapsed", flag: "FINISH", selection: "orbitsShowElapsedTime", shown: "FINISH" },
            { tag: "finish, laps", flag: "FINISH", selection: "orbitsShowRemainingLaps", shown: "FINISH" },
            { tag: "green, off", flag: "GREEN", selection: "noOrbits", shown: null }
        ]
    }

    function test_flags(data) {
        control(data.selection).checked = true
        orbitsSource.publish(runData(3, "00:04:00", "00:01:00", data.flag, "LAPS"))
        compare(shown(), data.shown)
    }

    // The finish stands on the strip through the run's end and idle records, sent once; the
    // operator may show something else meanwhile; the next run's records show again.
    function test_finishUntilTheNextRun_data() {
        return [
            { tag: "time to go", selection: "orbitsShowRemainingTime", mode: "TIMETOGO", next: "00:10:00" },
            { tag: "laps", selection: "orbitsShowRemainingLaps", mode: "LAPS", next: "12" },
            { tag: "automatic", selection: "orbitsAutoMode", mode: "TIMETOGO", next: "00:10:00" }
        ]
    }

    function test_finishUntilTheNextRun(data) {
        control("printLastLapPhrase").checked = true
        control("printLastLapPhraseTimed").checked = true
        control(data.selection).checked = true
        var last = runData(1, "00:00:00", "00:20:00", "GREEN ", data.mode)
        last.lastLap = true
        orbitsSource.publish(last)
        compare(shown(), "LAST LAP")
        recordedAppSocket.clear()
        orbitsSource.publish(runData(1, "00:00:00", "00:20:05", "FINISH", data.mode))
        compare(shown(), "FINISH")
        orbitsSource.publish(runData(1, "00:00:00", "00:20:06", "FINISH", data.mode))
        orbitsSource.publish(runData(1, "00:00:00", "00:20:07", "      ", "undefined", true))
        compare(shown(), "FINISH")
        compare(recordedAppSocket.commands.filter(function (c) { return c.indexOf("FINISH") >= 0 }).length, 1)

        screen.showSimpleText("12:00", true)
        orbitsSource.publish(runData(1, "00:00:00", "00:20:08", "      ", "undefined", true))
        compare(shown(), "12:00")

        orbitsSource.publish(runData(12, "00:10:00", "00:00:01", "GREEN ", data.mode, false))
        compare(shown(), data.next)
    }

    function test_emptyRunDataShowsNothing() {
        control("orbitsShowRemainingTime").checked = true
        recordedAppSocket.clear()
        orbitsSource.publish({})
        compare(shown(), null)
        compare(recordedAppSocket.commands, [])
    }

    // Laps to go of 9999 (the feed's "no lap limit") or more, or below 0: nothing on the strip,
    // "—" in the status line; every other count as it stands.
    function test_lapsWithoutACount_data() {
        var rows = []
        var counts = [{ laps: 12, counted: true }, { laps: 0, counted: true },
                      { laps: 9998, counted: true }, { laps: 9999, counted: false },
                      { laps: 10000, counted: false }, { laps: -1, counted: false },
                      { laps: -5, counted: false }]
        var ways = [{ name: "laps to go", selection: "orbitsShowRemainingLaps", mode: "TIMETOGO" },
                    { name: "automatic, laps run", selection: "orbitsAutoMode", mode: "LAPS" }]
        for (var w = 0; w < ways.length; ++w) {
            for (var c = 0; c < counts.length; ++c) {
                rows.push({ tag: ways[w].name + ", " + counts[c].laps, selection: ways[w].selection,
                            mode: ways[w].mode, laps: counts[c].laps, counted: counts[c].counted })
            }
        }
        return rows
    }

    function test_lapsWithoutACount(data) {
        control(data.selection).checked = true
        // Something on the strip before, that the record must clear.
        orbitsSource.publish(runData(5, "00:04:00", "00:01:00", "GREEN ", data.mode))
        compare(shown(), "5")
        recordedAppSocket.clear()
        orbitsSource.publish(runData(data.laps, "00:04:00", "00:01:00", "GREEN ", data.mode))
        if (data.counted) {
            compare(shown(), String(data.laps))
            compare(recordedAppSocket.commands, [simpleText(data.laps, true, 40, true)])
            compare(control("remainingLapsStatus").text, data.laps + " ")
        } else {
            compare(shown(), null)
            verify(!overlay.visible)
            compare(recordedAppSocket.commands, ["FUNC:hideAllAnimations()\ttrue"])
            compare(control("remainingLapsStatus").text, "— ")
        }
        // The timing selection stays, for the next record with a count.
        verify(control(data.selection).checked)
        orbitsSource.publish(runData(3, "00:04:00", "00:01:00", "GREEN ", data.mode))
        compare(shown(), "3")
    }

    function test_lastLap_data() {
        return [
            { tag: "run data, phrase on, 1 lap", manual: false, phrase: true, laps: 1, shown: "LAST LAP" },
            { tag: "run data, phrase off, 1 lap", manual: false, phrase: false, laps: 1, shown: "1" },
            { tag: "run data, phrase on, 2 laps", manual: false, phrase: true, laps: 2, shown: "2" },
            { tag: "manual, phrase on, 1 lap", manual: true, phrase: true, laps: 1, shown: "LAST LAP" },
            { tag: "manual, phrase off, 1 lap", manual: true, phrase: false, laps: 1, shown: "1" },
            { tag: "manual, phrase on, 2 laps", manual: true, phrase: true, laps: 2, shown: "2" }
        ]
    }

    function test_lastLap(data) {
        control("printLastLapPhrase").checked = data.phrase
        if (data.manual) {
            control("cbShowLaps").checked = true
            control("lapsCount").value = data.laps
        } else {
            control("orbitsShowRemainingLaps").checked = true
            orbitsSource.publish(runData(data.laps, "00:04:00", "00:01:00", "GREEN", "LAPS"))
        }
        compare(shown(), data.shown)
    }

    // A timed run's last lap as the feed marks it: in place of the time to go, and only there.
    function test_lastLapOfATimedRun_data() {
        return [
            { tag: "automatic, phrase on", selection: "orbitsAutoMode", mode: "TIMETOGO",
              phrase: true, lastLap: true, shown: "LAST LAP" },
            { tag: "automatic, phrase off", selection: "orbitsAutoMode", mode: "TIMETOGO",
              phrase: false, lastLap: true, shown: "00:00:20" },
            { tag: "automatic, not yet", selection: "orbitsAutoMode", mode: "TIMETOGO",
              phrase: true, lastLap: false, shown: "00:00:20" },
            { tag: "automatic, no such key", selection: "orbitsAutoMode", mode: "TIMETOGO",
              phrase: true, lastLap: undefined, shown: "00:00:20" },
            { tag: "automatic, laps run", selection: "orbitsAutoMode", mode: "LAPS",
              phrase: true, lastLap: true, shown: "3" },
            { tag: "automatic, no limit", selection: "orbitsAutoMode", mode: "ELAPSEDTIME",
              phrase: true, lastLap: true, shown: "00:04:40" },
            { tag: "time to go, phrase on", selection: "orbitsShowRemainingTime", mode: "LAPS",
              phrase: true, lastLap: true, shown: "LAST LAP" },
            { tag: "time to go, phrase off", selection: "orbitsShowRemainingTime", mode: "TIMETOGO",
              phrase: false, lastLap: true, shown: "00:00:20" },
            { tag: "laps to go", selection: "orbitsShowRemainingLaps", mode: "TIMETOGO",
              phrase: true, lastLap: true, shown: "3" },
            { tag: "run time", selection: "orbitsShowElapsedTime", mode: "TIMETOGO",
              phrase: true, lastLap: true, shown: "00:04:40" }
        ]
    }

    function test_lastLapOfATimedRun(data) {
        control(data.selection).checked = true
        control("printLastLapPhraseTimed").checked = data.phrase
        recordedAppSocket.clear()
        var run = runData(3, "00:00:20", "00:04:40", "GREEN ", data.mode)
        if (data.lastLap !== undefined)
            run.lastLap = data.lastLap
        orbitsSource.publish(run)
        compare(shown(), data.shown)
        // Sent as the laps mode sends its "LAST LAP".
        compare(recordedAppSocket.commands, [simpleText(data.shown, true, 40, true)])
    }

    function test_lastLapPhrasesAreApart() {
        // The laps' phrase does not put "LAST LAP" over the time to go, nor the timed one over laps.
        control("printLastLapPhrase").checked = true
        var run = runData(1, "00:00:20", "00:04:40", "GREEN ", "TIMETOGO")
        run.lastLap = true
        orbitsSource.publish(run)
        compare(shown(), "00:00:20")
        control("printLastLapPhrase").checked = false
        control("printLastLapPhraseTimed").checked = true
        control("orbitsShowRemainingLaps").checked = true
        orbitsSource.publish(run)
        compare(shown(), "1")
    }

    function test_displayModes() {
        compare(display.displayMode, "none")
        control("cbShowLaps").checked = true
        compare(display.displayMode, "manualLaps")
        compare(shown(), "0")
        verify(control("noOrbits").checked)

        control("cbShowTime").checked = true
        verify(!control("cbShowLaps").checked)
        compare(display.displayMode, "countdownTime")
        control("rbShowCurrentTime").checked = true
        compare(display.displayMode, "currentTime")
        tryVerify(function () { return /^\d\d:\d\d:\d\d$/.test(shown()) }, 2500)

        recordedAppSocket.clear()
        control("cbShowTime").checked = false
        compare(display.displayMode, "none")
        verify(!overlay.visible)
        compare(recordedAppSocket.commands, ["FUNC:hideAllAnimations()\ttrue"])
    }

    function test_timingSelectionEndsManualMode() {
        control("cbShowLaps").checked = true
        control("orbitsShowElapsedTime").checked = true
        verify(!control("cbShowLaps").checked)
        compare(display.displayMode, "none")
        verify(!overlay.visible)
    }

    // The running countdown shows in its field, but never over what the operator types there;
    // Escape there puts the running time back.
    function test_countdownFieldWhileTyping() {
        var field = control("countDownTime")
        var tick = findChild(screen, "countdownTimer")
        field.text = "00:01:05"
        control("cbShowTime").checked = true
        control("startCountdown").clicked()
        tick.triggered()
        compare(field.text, "00:01:04")
        field.forceActiveFocus()
        field.text = "00:20:00"
        tick.triggered()
        compare(field.text, "00:20:00")
        compare(shown(), "00:01:03")
        keyClick(Qt.Key_Escape)
        compare(field.text, "00:01:03")
        verify(!field.activeFocus)
        tick.triggered()
        compare(field.text, "00:01:02")
    }

    function test_countdown() {
        var field = control("countDownTime")
        field.text = "00:01:05"
        control("cbShowTime").checked = true
        control("startCountdown").clicked()
        compare(display.countDownSeconds, 65)
        tryCompare(field, "text", "00:01:04", 2500)
        tryVerify(function () { return shown() === "00:01:04" }, 1500)

        // Stop pauses; Start resumes from what the field shows.
        control("stopCountdown").clicked()
        var paused = field.text
        wait(1500)
        compare(field.text, paused)
        control("startCountdown").clicked()
        var parts = paused.split(":")
        compare(display.countDownSeconds, parts[0] * 3600 + parts[1] * 60 + parts[2] * 1)
        tryVerify(function () { return field.text < paused }, 2500)
    }

    // The second's tick wakes the screen only while it counts down or shows a time.
    function test_tickOnlyWhenNeeded_data() {
        return [
            { tag: "nothing by hand", laps: false, time: false, clock: false, start: false, ticking: false },
            { tag: "laps by hand", laps: true, time: false, clock: false, start: false, ticking: false },
            { tag: "countdown chosen, not started", laps: false, time: true, clock: false, start: false,
              ticking: false },
            { tag: "countdown shown and running", laps: false, time: true, clock: false, start: true,
              ticking: true },
            { tag: "time of day shown", laps: false, time: true, clock: true, start: false, ticking: true },
            { tag: "countdown running, not shown", laps: false, time: false, clock: false, start: true, ticking: true }
        ]
    }

    function test_tickOnlyWhenNeeded(data) {
        var timer = findChild(display, "countdownTimer")
        verify(timer)
        compare(timer.running, false)
        if (data.clock)
            control("rbShowCurrentTime").checked = true
        control("cbShowLaps").checked = data.laps
        control("cbShowTime").checked = data.time
        if (data.start)
            control("startCountdown").clicked()
        compare(timer.running, data.ticking)
        if (data.start) {
            control("stopCountdown").clicked()
            compare(timer.running, false)
        }
    }

    // The time of day reaches the strip within the second after it is chosen.
    function test_timeOfDayTicks() {
        control("rbShowCurrentTime").checked = true
        control("cbShowTime").checked = true
        tryVerify(function () { return /^\d\d:\d\d:\d\d$/.test(shown()) }, 1500)
    }

    // At zero the countdown ends: the strip keeps 00:00:00 and the tick stops.
    function test_countdownStopsAtZero() {
        var field = control("countDownTime")
        field.text = "00:00:01"
        control("cbShowTime").checked = true
        control("startCountdown").clicked()
        tryCompare(field, "text", "00:00:00", 2500)
        tryVerify(function () { return !display.countdownRunning }, 2500)
        compare(shown(), "00:00:00")
        compare(display.countDownSeconds, 0)
        verify(!findChild(display, "countdownTimer").running)
    }

    // Nothing the operator types reaches the strip or the peer: only Старт with a valid time
    // does, and it shows that time first.
    function test_typedCountdownNeverSent_data() {
        return [
            { tag: "nines", text: "99:99:99" },
            { tag: "blanks", text: "::" },
            { tag: "hours only", text: "0::" },
            { tag: "a valid time not started", text: "00:05:00" }
        ]
    }

    function test_typedCountdownNeverSent(data) {
        control("cbShowTime").checked = true
        recordedAppSocket.clear()
        control("countDownTime").text = data.text
        // Nothing ticks that could send it later.
        verify(!findChild(display, "countdownTimer").running)
        compare(recordedAppSocket.commands.filter(function (c) { return c.indexOf(data.text) >= 0 }), [])
        compare(recordedAppSocket.commands.filter(function (c) { return c.indexOf("showSimpleText") >= 0 }), [])
    }

    function test_countdownStartShowsItsTimeFirst() {
        control("cbShowTime").checked = true
        control("countDownTime").text = "00:02:00"
        recordedAppSocket.clear()
        control("startCountdown").clicked()
        compare(shown(), "00:02:00")
        compare(recordedAppSocket.commands.filter(function (c) { return c.indexOf("showSimpleText") >= 0 })[0],
                simpleText("00:02:00", false, 40, true))
        display.doStopCountdown()
    }

    // A time the countdown cannot count (minutes or seconds above 59, a blank position) is
    // refused in the field: it shows in the warning colour and Старт stays disabled.
    function test_countdownEntry_data() {
        return [
            { tag: "a minute and five", text: "00:01:05", seconds: 65 },
            { tag: "zero", text: "00:00:00", seconds: 0 },
            { tag: "the most minutes and seconds", text: "00:59:59", seconds: 3599 },
            { tag: "the longest", text: "99:59:59", seconds: 99 * 3600 + 3599 },
            { tag: "nines", text: "99:99:99", seconds: -1 },
            { tag: "60 minutes", text: "00:60:00", seconds: -1 },
            { tag: "60 seconds", text: "00:00:60", seconds: -1 },
            { tag: "blank seconds", text: "00:01:", seconds: -1 },
            { tag: "one blank", text: "00:1:05", seconds: -1 },
            { tag: "all blank", text: "::", seconds: -1 },
            { tag: "hours only", text: "2::", seconds: -1 },
            { tag: "too long", text: "123:45:67", seconds: -1 }
        ]
    }

    function test_countdownEntry(data) {
        var accepted = data.seconds >= 0
        control("cbShowTime").checked = true
        var field = control("countDownTime")
        var start = control("startCountdown")
        field.text = data.text
        compare(field.timeValid, accepted)
        compare(start.enabled, accepted)
        compare(Qt.colorEqual(field.color, ScoreboardStyle.warningColor), !accepted)
        clickOn(start)
        compare(display.countdownRunning, accepted)
        if (accepted)
            compare(display.countDownSeconds, data.seconds)
        // Not even a click that gets through starts a time that cannot be counted.
        start.clicked()
        compare(display.countdownRunning, accepted)
        display.doStopCountdown()
    }

    // As the operator types it: the field keeps "99:99:99" and says so; Старт does nothing.
    function test_typedCountdownThatCannotBeCounted() {
        control("cbShowTime").checked = true
        var field = control("countDownTime")
        var start = control("startCountdown")
        field.forceActiveFocus()
        field.cursorPosition = 0
        for (var i = 0; i < 6; ++i)
            keyClick(Qt.Key_9)
        compare(field.text, "99:99:99")
        verify(!field.timeValid)
        verify(!start.enabled)
        clickOn(start)
        verify(!display.countdownRunning)
        compare(field.text, "99:99:99")
        // Mended, it counts.
        field.cursorPosition = 3
        keyClick(Qt.Key_5)
        field.cursorPosition = 6
        keyClick(Qt.Key_5)
        compare(field.text, "99:59:59")
        verify(start.enabled)
        clickOn(start)
        verify(display.countdownRunning)
        compare(display.countDownSeconds, 99 * 3600 + 59 * 60 + 59)
        display.doStopCountdown()
    }

    function test_countdownStart_data() {
        return [
            { tag: "full", text: "01:02:05", seconds: 3725 },
            { tag: "blank seconds", text: "00:01:", seconds: 60 },
            { tag: "blank groups", text: "::", seconds: 0 },
            { tag: "hours only", text: "2::", seconds: 7200 }
        ]
    }

    function test_countdownStart(data) {
        display.doStartCountdown(data.text)
        compare(display.countDownSeconds, data.seconds)
        display.doStopCountdown()
    }

    function test_formatTime_data() {
        return [
            { tag: "3725", value: 3725, text: "01:02:05" },
            { tag: "zero", value: 0, text: "00:00:00" },
            { tag: "25 hours", value: 25 * 3600, text: "25:00:00" },
            { tag: "59 s", value: 59, text: "00:00:59" }
        ]
    }

    function test_formatTime(data) {
        compare(display.formatTime(data.value), data.text)
    }

    function test_statusLines() {
        compare(control("elapsedTimeStatus").text, "")
        compare(control("remainingTimeStatus").text, "")
        compare(control("remainingLapsStatus").text, "")
        compare(control("orbitsStatus").text, "отключен")
        compare(control("peerStatus").text, "Статус: отключен")

        orbitsSource.publish(runData(12, "00:04:00", "00:01:00", "GREEN", "LAPS"))
        orbitsSource.setSourceConnected(true)
        recordedAppSocket.setLumetraState({ connected: true, ipAddress: "127.0.0.1", type: "" })
        compare(control("elapsedTimeStatus").text, "00:01:00 ")
        compare(control("remainingTimeStatus").text, "00:04:00 ")
        compare(control("remainingLapsStatus").text, "12 ")
        compare(control("orbitsStatus").text, "подключен")
        compare(control("peerStatus").text, "Статус: подключен: 127.0.0.1")
        orbitsSource.setSourceConnected(false)
    }
}
