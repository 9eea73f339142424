import QtQuick 2.12
import QtTest 1.12
import Lumetra 1.0

// The yellow following the timing feed's flag, on the screen: the panel's option (stored, off
// unless ticked), and the press it makes, which reaches the unit and the race record as any
// press of СИГНАЛ, from the feed.
ScreenTestCase {
    name: "FlagYellow"

    readonly property string yellowCall: "FUNC:controlButtons.yellowSignalButton.doClick(false)"

    function heartbeat(flag) {
        orbitsSource.publish(runData(9999, "00:09:00", "00:01:00", flag, "TIMETOGO"))
    }

    function yellowCalls() {
        return recordedAppSocket.commands.filter(function (c) { return c === yellowCall }).length
    }

    // The source of the day's last row of this kind, or null while there is none.
    function lastSource(kind) {
        var lines = raceRecord.dayCsv().split("\n")
        for (var i = lines.length - 1; i > 0; --i) {
            var cells = lines[i].split(",")
            if (cells[3] === kind)
                return cells[2]
        }
        return null
    }

    function rowsOfKind(kind) {
        return raceRecord.dayCsv().split("\n").filter(function (line) { return line.split(",")[3] === kind }).length
    }

    function test_offUnlessTicked() {
        var option = control("yellowFollowsFlag")
        verify(option.visible)
        verify(!option.checked)
        verify(!Program.flagYellow.enabled)
        heartbeat("GREEN ")
        heartbeat("YELLOW")
        heartbeat("YELLOW")
        verify(!lightsController.state.yellowActive)
        verify(!buttons.yellowSignalButton.checked)
        compare(yellowCalls(), 0)
    }

    function test_yellowFollowsTheFlag() {
        heartbeat("GREEN ")
        clickOn(control("yellowFollowsFlag"))
        verify(Program.flagYellow.enabled)
        var ons = rowsOfKind("yellow_on")
        var offs = rowsOfKind("yellow_off")

        heartbeat("YELLOW")
        verify(lightsController.state.yellowActive)
        verify(buttons.yellowSignalButton.checked)
        compare(yellowCalls(), 1)
        tryVerify(function () { return rowsOfKind("yellow_on") === ons + 1 }, 5000)
        compare(lastSource("yellow_on"), "feed")

        heartbeat("YELLOW")
        compare(yellowCalls(), 1)

        heartbeat("GREEN ")
        verify(!lightsController.state.yellowActive)
        verify(!buttons.yellowSignalButton.checked)
        compare(yellowCalls(), 2)
        tryVerify(function () { return rowsOfKind("yellow_off") === offs + 1 }, 5000)
        compare(lastSource("yellow_off"), "feed")

        // The operator's F2 holds against the flag until it changes.
        keyClick(Qt.Key_F2)
        verify(lightsController.state.yellowActive)
        heartbeat("GREEN ")
        verify(lightsController.state.yellowActive)
        tryVerify(function () { return lastSource("yellow_on") === "key" }, 5000)
    }

    // A lost feed clears the run data: the yellow stays as the flag left it.
    function test_lostFeedLeavesTheYellow() {
        heartbeat("GREEN ")
        clickOn(control("yellowFollowsFlag"))
        heartbeat("YELLOW")
        verify(lightsController.state.yellowActive)
        orbitsSource.setSourceConnected(false)
        orbitsSource.clear()
        verify(lightsController.state.yellowActive)
        compare(yellowCalls(), 1)
    }

    function test_optionIsStored() {
        heartbeat("GREEN ")
        clickOn(control("yellowFollowsFlag"))
        verify(testHelper.storedSettings().indexOf("Lights/yellowFollowsFlag=true") >= 0,
               testHelper.storedSettings().join("; "))
        restartScreen()
        verify(control("yellowFollowsFlag").checked)
        verify(Program.flagYellow.enabled)
        clickOn(control("yellowFollowsFlag"))
        verify(!Program.flagYellow.enabled)
        restartScreen()
        verify(!control("yellowFollowsFlag").checked)
    }
}
