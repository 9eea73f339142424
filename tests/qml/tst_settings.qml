import QtQuick 2.12
import QtTest 1.12

// Three settings survive a restart of the screen; everything else starts afresh.
ScreenTestCase {
    name: "Settings"

    function test_threeSettingsSurviveARestart() {
        enterAddress("192.0.2.10:50001")
        control("printLastLapPhrase").checked = true
        control("brightnessValue").value = 5
        control("orbitsShowElapsedTime").checked = true
        control("staticText").text = "kept?"
        control("cbShowLaps").checked = true
        control("lapsCount").value = 12
        control("countDownTime").text = "00:10:00"
        control("staticTextFontSize").value = 20

        orbitsSource.clear()
        recordedAppSocket.clear()
        restartScreen()

        compare(control("orbitsSourceAddress").text, "192.0.2.10:50001")
        verify(control("printLastLapPhrase").checked)
        compare(control("brightnessValue").value, 5)
        // The stored values reach the feed and the link.
        compare(orbitsSource.addresses[orbitsSource.addresses.length - 1], "192.0.2.10:50001")
        compare(recordedAppSocket.commands[recordedAppSocket.commands.length - 1], "BRIGHT:5")

        verify(control("orbitsAutoMode").checked)
        compare(control("staticText").text, "")
        verify(!control("cbShowLaps").checked)
        compare(control("lapsCount").value, 0)
        compare(control("countDownTime").text, "00:00:00")
        compare(control("staticTextFontSize").value, 40)
        compare(display.displayMode, "none")

        // Back to the defaults for the tests that follow.
        enterAddress("localhost:50000")
        control("printLastLapPhrase").checked = false
        control("brightnessValue").value = 16
    }

    // A stored address that cannot be (an older version's, or edited by hand) gives way to the
    // default, so that the feed still connects; one with blanks around is taken without them.
    function test_storedAddressThatCannotBe_data() {
        return [
            { tag: "no host", stored: ":50000", used: "localhost:50000" },
            { tag: "bad port", stored: "timing:99999", used: "localhost:50000" },
            { tag: "blanks around", stored: " timing:50001 ", used: "timing:50001" }
        ]
    }

    function test_storedAddressThatCannotBe(data) {
        loader.destroy()
        loader = null
        wait(0)
        testHelper.storeSetting("Orbits/sourceAddress", data.stored)
        orbitsSource.clear()
        restartScreen()
        compare(control("orbitsSourceAddress").text, data.used)
        compare(orbitsSource.addresses, [data.used])
        compare(control("addressInvalid").text, "")
    }

    // The brightness moves in whole steps from 1 to 16, shows its step beside the slider, and
    // stores the step under its old key; a fraction stored before becomes the step it was sent as.
    function test_brightnessIsAWholeStep_data() {
        return [
            { tag: "pressed at the left end", at: 0 },
            { tag: "pressed at 0.35", at: 0.35 },
            { tag: "pressed at 0.55", at: 0.55 },
            { tag: "pressed at 0.75", at: 0.75 },
            { tag: "pressed at the right end", at: 1 },
            { tag: "a fraction", value: 7.92431640625, expected: 7 },
            { tag: "a stored fraction", stored: 7.92431640625, expected: 7 }
        ]
    }

    function test_brightnessIsAWholeStep(data) {
        var slider = control("brightnessValue")
        if (data.stored !== undefined) {
            // As an older version left it: the screen goes, the fraction is stored, a screen comes.
            loader.destroy()
            loader = null
            wait(0)
            testHelper.storeSetting("Panel/brightness", data.stored)
            restartScreen()
            slider = control("brightnessValue")
        } else if (data.value !== undefined) {
            slider.value = data.value
        } else {
            slider.value = data.at < 0.5 ? 16 : 1 // so that the press moves it
            waitForRendering(screen) // pressed where it is drawn
            var track = slider.availableWidth - slider.handle.width
            mousePress(slider, slider.leftPadding + slider.handle.width / 2 + data.at * track,
                       slider.height / 2)
            mouseRelease(slider, slider.leftPadding + slider.handle.width / 2 + data.at * track,
                         slider.height / 2)
        }
        var level = slider.value
        verify(level === Math.floor(level), "a whole step: " + level)
        verify(level >= 1 && level <= 16, level)
        if (data.expected !== undefined)
            compare(level, data.expected)
        else
            compare(level, Math.round(1 + data.at * 15))
        compare(control("brightnessLabel").text, String(level))
        compare(recordedAppSocket.commands[recordedAppSocket.commands.length - 1], "BRIGHT:" + level)

        restartScreen()
        verify(testHelper.storedSettings().indexOf("Panel/brightness=" + level) >= 0,
               testHelper.storedSettings().join(" "))
        compare(control("brightnessValue").value, level)
        compare(control("brightnessLabel").text, String(level))
        control("brightnessValue").value = 16
    }

    // A screen nobody changed stores what it always stored, and no more.
    function test_untouchedScreenStoresTheThree() {
        restartScreen()
        verify(!control("printLastLapPhraseTimed").checked)
        // A quiet feed's last value is blanked unless the operator says otherwise.
        verify(control("blankWhenStale").checked)
        restartScreen()
        compare(testHelper.storedSettings(), ["Orbits/printLastLapPhrase=false",
                                              "Orbits/sourceAddress=localhost:50000",
                                              "Panel/brightness=16"])
    }

    function test_feedChoicesSurviveARestart_data() {
        return [
            { tag: "LAST LAP of a timed run", name: "printLastLapPhraseTimed" },
            { tag: "blank without data", name: "blankWhenStale" }
        ]
    }

    // Changed from its default and back, each stored as it was left.
    function test_feedChoicesSurviveARestart(data) {
        var initial = control(data.name).checked
        control(data.name).checked = !initial
        restartScreen()
        compare(control(data.name).checked, !initial)
        verify(testHelper.storedSettings().indexOf("Orbits/" + data.name + "=" + !initial) >= 0)
        control(data.name).checked = initial
        restartScreen()
        compare(control(data.name).checked, initial)
        verify(testHelper.storedSettings().indexOf("Orbits/" + data.name + "=" + initial) >= 0)
    }
}
