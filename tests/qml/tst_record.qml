import QtQuick 2.12
import QtTest 1.12
import Lumetra 1.0
import ScoreboardStyle 1.0

// The race record on the screen: who acted, the starter's hold, the day's starts and export.
ScreenTestCase {
    name: "Record"

    // The source of the day's last row of this kind (and detail), or null while there is none.
    function lastSource(kind, detail) {
        var lines = raceRecord.dayCsv().split("\n")
        for (var i = lines.length - 1; i > 0; --i) {
            var cells = lines[i].split(",")
            if (cells[3] === kind && (detail === undefined || cells[4] === detail))
                return cells[2]
        }
        return null
    }

    function rowsOfKind(kind) {
        return raceRecord.dayCsv().split("\n").filter(function (line) { return line.split(",")[3] === kind }).length
    }

    function test_sources_data() {
        return [
            { tag: "key", act: function () { keyClick(Qt.Key_F4) }, source: "key" },
            { tag: "screen button", act: function () { clickOn(buttons.rollingStartButton) }, source: "screen" },
            { tag: "push-button", act: function () { pushButtons.buttonPressed("rollingStart") }, source: "push-button" },
            { tag: "link", act: function () { recordedAppSocket.receive("controlButtons.rollingStartButton.doClick(false)") },
              source: "link" },
            { tag: "unit push-button",
              act: function () { recordedAppSocket.receiveFromPushButton("controlButtons.rollingStartButton.doClick(false)") },
              source: "unit push-button" },
            { tag: "phone", act: function () { phoneRemote.pressRequested("rollingStart", "10.0.0.23") },
              source: "телефон 10.0.0.23" },
            // F1 with the reds already out, then a click: each keeps its own origin.
            { tag: "key, then a click", act: function () { keyClick(Qt.Key_F1); clickOn(buttons.rollingStartButton) },
              source: "screen" }
        ]
    }

    // Every route leaves its source on the row, and the start is one row of its own.
    function test_sources(data) {
        var before = rowsOfKind("rolling_start")
        testHelper.publishPhoneRemote(phoneRemote)
        try {
            data.act()
        } finally {
            testHelper.publishPhoneRemote(null)
        }
        tryVerify(function () { return rowsOfKind("rolling_start") === before + 1 }, 5000)
        compare(lastSource("rolling_start"), data.source)
        var starts = rowsOfKind("start")
        keyClick(Qt.Key_F1)
        tryVerify(function () { return rowsOfKind("start") === starts + 1 }, 5000)
        compare(lastSource("start", "rolling"), "key")
    }

    // On the unit: a press of its own push-button goes to the operator marked as such; every
    // other echo goes as it always has.
    function test_unitMarksItsPushButtonsEcho_data() {
        return [
            { tag: "push-button", act: function () { pushButtons.buttonPressed("standingStart") }, marked: true },
            { tag: "screen button", act: function () { buttons.standingStartButton.clicked() }, marked: false },
            { tag: "key", act: function () { keyClick(Qt.Key_F3) }, marked: false }
        ]
    }

    function test_unitMarksItsPushButtonsEcho(data) {
        testHelper.publishAppSocket(null)
        testHelper.publishControlSocket(recordedControlSocket)
        restartScreen()
        findChild(screen, "lumetraBlock").forceActiveFocus()
        recordedControlSocket.clear()
        data.act()
        var call = "FUNC:controlButtons.standingStartButton.doClick(false)"
        compare(recordedControlSocket.commands, [data.marked ? call + "\u0000push-button" : call])
    }

    function test_operatorTextsAreRecorded() {
        control("staticText").text = "Протест №3"
        control("showStaticText").clicked()
        tryVerify(function () { return raceRecord.dayCsv().indexOf("Протест №3") >= 0 }, 5000)
        compare(lastSource("text"), "screen")
        // A timing value is no text of the operator's.
        control("orbitsShowRemainingTime").checked = true
        orbitsSource.publish(runData(3, "00:04:57", "00:01:00", "GREEN ", "TIMETOGO"))
        wait(0)
        verify(raceRecord.dayCsv().indexOf("00:04:57,") < 0 || lastSource("text") === "screen")
        verify(raceRecord.dayCsv().split("\n").every(function (l) { return l.indexOf("text,\"00:04:57\"") < 0 && l.indexOf("text,00:04:57") < 0 }))
    }

    // The hold shows from the fourth red, in the warning colour past the limit, and goes with
    // the reds; the start then heads the day's starts.
    function test_holdShownAndWarned() {
        var hold = findChild(screen, "holdTime")
        verify(hold)
        raceRecord.holdLimitMs = 300
        verify(!hold.visible)
        keyClick(Qt.Key_F4)
        tryVerify(function () { return hold.visible }, 2000)
        verify(!Qt.colorEqual(hold.color, ScoreboardStyle.warningColor))
        tryVerify(function () { return Qt.colorEqual(hold.color, ScoreboardStyle.warningColor) }, 3000)
        verify(/^Удержание красных: \d+,\d с$/.test(hold.text), hold.text)
        keyClick(Qt.Key_F1)
        tryVerify(function () { return !hold.visible }, 2000)
        var starts = findChild(screen, "lastStarts")
        tryVerify(function () { return starts.count > 0 }, 5000)
        verify(/с хода/.test(starts.itemAt(0).text), starts.itemAt(0).text)
        raceRecord.holdLimitMs = 2000
    }

    // What happened to the record stays on the panel until the operator has read it.
    function test_recordNoticeStaysUntilRead() {
        var rows = raceRecord.dayCsv().split("\r\n").length
        verify(testHelper.deleteFolderOf(raceRecord.databasePath))
        keyClick(Qt.Key_F4)
        keyClick(Qt.Key_F1)
        var notices = findChild(screen, "recordNotices")
        tryVerify(function () { return notices.count > 0 }, 5000)
        verify(/^Папка протокола была удалена: протокол записан заново/.test(notices.itemAt(0).text), notices.itemAt(0).text)
        // Nothing was lost: the file written anew holds the day and the two rows since.
        verify(raceRecord.dayCsv().split("\r\n").length >= rows + 2)
        verify(notices.count > 0)
        clickOn(control("acknowledgeNotices"))
        compare(notices.count, 0)
        verify(!control("acknowledgeNotices").visible)
    }

    function test_exportShowsItsPath() {
        keyClick(Qt.Key_F4)
        keyClick(Qt.Key_F1)
        clickOn(control("exportRecord"))
        var shown = control("exportedPath")
        verify(shown.visible)
        // Written in the background; it says how many rows.
        tryVerify(function () { return /^Сохранено строк: \d+ в .*race-record-\d{4}-\d\d-\d\d\.csv$/.test(shown.text) },
                  5000, shown.text)
    }
}
