import QtQuick 2.15
import Lumetra 1.0

// What the strip shows in place of the lamps: the run data as the operator chose, or by hand a
// lap count, a countdown or the time of day. The screen shows the texts it asks for.
Item {
    id: display

    // The timing feed's run data; empty without a feed.
    required property var runData
    // "none", "auto", "remainingTime", "remainingLaps" or "elapsedTime".
    required property string timingSelection
    required property bool lastLapPhrase
    // "LAST LAP" in place of the time to go once the run data says the last lap has begun.
    required property bool lastLapPhraseTimed
    // Hide the timing text when the feed has sent no heartbeat record for blankAfterSeconds.
    required property bool blankWhenStale
    // -1 before any heartbeat record.
    required property int secondsSinceHeartbeat
    // The strip shows what this display asked for from the run data.
    required property bool timingShown
    // Chosen by hand: "none", "manualLaps", "countdownTime" or "currentTime".
    required property string displayMode
    required property int manualLaps
    // What the countdown field shows.
    required property string countdownText
    // A start, the 5 s after its reset, or the yellow: the strip is the lamps' (StripModel).
    required property bool lampsOwnStrip

    property int countDownSeconds: 0
    property bool countdownRunning: false
    // The finish went to the strip once for this run: the operator may show something else.
    property bool finishShown: false

    readonly property int blankAfterSeconds: 10
    // Only timing data goes dark: never the lamps, a manual mode or an operator text. A function,
    // not a binding: going dark hides the text, which changes what the binding would read.
    function blankDue() {
        return blankWhenStale && timingShown && !lampsOwnStrip && timingSelection !== "none" && displayMode === "none"
                && secondsSinceHeartbeat >= blankAfterSeconds
    }

    // Hiding clears timingShown, so the text goes dark once until a record shows it again.
    function blankIfDue() {
        if (blankDue())
            blankRequested()
    }

    // keepOrbits: the timing selection stays as it is.
    signal textRequested(var text, bool keepOrbits)
    // The strip's text goes; the timing selection stays.
    signal hideRequested()
    signal timingOffRequested()
    signal countdownTicked(string text)
    // The timing text goes from the strip until the next heartbeat record.
    signal blankRequested()

    function lapsText(laps) {
        return lastLapPhrase && laps === 1 ? "LAST LAP" : laps
    }

    // The feed counts 9999 laps to go where a run has no lap limit; that, more, or a count
    // below 0 is no count to show.
    function noLapCount(laps) {
        return typeof laps === "number" && !Rules.isLapCount(laps)
    }

    function showFeedLaps() {
        if (noLapCount(runData.remainingLaps))
            hideRequested()
        else
            textRequested(lapsText(runData.remainingLaps), true)
    }

    function remainingTimeText() {
        return lastLapPhraseTimed && runData.lastLap === true ? "LAST LAP" : runData.remainingTime
    }

    function formatTime(val) {
        var seconds = val % 60
        var minutes = Math.floor(val / 60) % 60
        var hours = Math.floor(val / 3600)
        function two(n) { return n < 10 ? "0" + n : "" + n }
        return two(hours) + ":" + two(minutes) + ":" + two(seconds)
    }

    // A blank or missing group of the field counts as 0. The strip shows the starting time at
    // once, then each second counted; the field being typed never reaches it.
    function doStartCountdown(initText) {
        var parts = String(initText).split(":")
        function group(i) {
            var n = parseInt(parts[i], 10)
            return isNaN(n) ? 0 : n
        }
        countDownSeconds = group(2) + group(1) * 60 + group(0) * 3600
        countdownRunning = true
        countdownTimer.restart()
        showCountdown()
    }

    function showCountdown() {
        if (displayMode === "countdownTime" && countdownRunning)
            textRequested(formatTime(countDownSeconds), false)
    }

    function doStopCountdown() {
        countdownRunning = false
    }

    function hasValue(key) {
        return runData !== undefined && runData !== null && runData[key] !== undefined
    }

    function showAutomatically() {
        var flag = runData.flagState
        if (flag === "FINISH" || flag === "      " || lampsOwnStrip)
            return
        switch (runData.runMode) {
        case "LAPS":
            showFeedLaps()
            break
        case "TIMETOGO":
            textRequested(remainingTimeText(), true)
            break
        case "ELAPSEDTIME":
            textRequested(runData.elapsedTime, true)
            break
        }
    }

    onRunDataChanged: {
        // No run data (none yet; a new address, a feed lost or back): nothing to show, and the
        // last feed's value, "LAST LAP" or finish goes from the strip at once.
        if (!hasValue("runMode")) {
            finishShown = false
            if (timingShown)
                hideRequested()
            return
        }
        // From the finish flag to the next run's start the strip shows the finish, once: no
        // time, lap count or "LAST LAP" after it.
        if (runData.finished === true) {
            if (!finishShown && timingSelection !== "none") {
                finishShown = true
                textRequested("FINISH", true)
            }
            return
        }
        finishShown = false
        switch (timingSelection) {
        case "remainingTime":
            textRequested(remainingTimeText(), true)
            break
        case "elapsedTime":
            textRequested(runData.elapsedTime, true)
            break
        case "remainingLaps":
            showFeedLaps()
            break
        case "auto":
            showAutomatically()
            break
        }
    }

    onDisplayModeChanged: {
        if (displayMode === "none") {
            hideRequested()
        } else if (displayMode === "manualLaps") {
            textRequested(lapsText(manualLaps), false)
            timingOffRequested()
        } else if (displayMode === "currentTime") {
            timingOffRequested()
        } else if (displayMode === "countdownTime" && countdownRunning) {
            showCountdown()
            timingOffRequested()
        }
    }

    onManualLapsChanged: textRequested(lapsText(manualLaps), false)

    onSecondsSinceHeartbeatChanged: blankIfDue()
    onBlankWhenStaleChanged: blankIfDue()
    onTimingShownChanged: blankIfDue()

    // Runs only while it has something to count or show: an idle screen sleeps. A countdown
    // ends at zero, and with it the tick.
    Timer {
        id: countdownTimer
        objectName: "countdownTimer"
        interval: 1000
        repeat: true
        running: display.countdownRunning || display.displayMode === "currentTime"
        onTriggered: {
            if (display.countdownRunning) {
                if (display.countDownSeconds > 0)
                    display.countDownSeconds -= 1
                display.countdownTicked(display.formatTime(display.countDownSeconds))
                display.showCountdown()
                if (display.countDownSeconds === 0)
                    display.countdownRunning = false
            }
            if (display.displayMode === "currentTime")
                display.textRequested(Program.lightsController.getCurrentTime(), false)
        }
    }
}
