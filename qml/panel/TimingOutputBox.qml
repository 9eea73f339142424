import QtQuick 2.15
import QtQml 2.15
import QtQuick.Controls 2.15
import Qt.labs.settings 1.1
import Lumetra 1.0

// What the strip shows from the timing data, and whether the yellow follows its flag.
GroupBox {
    id: box
    padding: 6
    title: qsTr("Выводить на светофор")

    // "none", "auto", "remainingTime", "remainingLaps" or "elapsedTime".
    readonly property string selection: orbitsAutoMode.checked ? "auto"
                                        : orbitsShowRemainingTime.checked ? "remainingTime"
                                        : orbitsShowRemainingLaps.checked ? "remainingLaps"
                                        : orbitsShowElapsedTime.checked ? "elapsedTime" : "none"
    readonly property bool lastLapPhrase: printLastLapPhrase.checked
    // "LAST LAP" in place of the time to go once the last lap of a timed run has begun.
    readonly property bool lastLapPhraseTimed: printLastLapPhraseTimed.checked
    readonly property bool blankWhenStale: cbBlankWhenStale.checked

    // The operator chose a way of showing the timing data.
    signal timingChosen()
    // The operator chose to show none.
    signal timingOff()

    function turnOff() {
        noOrbits.checked = true
    }

    Column {
        ButtonGroup { id: orbitsButtons }
        Settings {
            category: "Orbits"
            property alias printLastLapPhrase: printLastLapPhrase.checked
        }

        RadioButton {
            focusPolicy: Qt.NoFocus
            topPadding: 2
            bottomPadding: 2
            id: noOrbits
            objectName: "noOrbits"
            text: qsTr("Не использовать")
            ButtonGroup.group: orbitsButtons
            onToggled: if (checked) box.timingOff()
        }
        RadioButton {
            focusPolicy: Qt.NoFocus
            topPadding: 2
            bottomPadding: 2
            id: orbitsAutoMode
            objectName: "orbitsAutoMode"
            text: qsTr("Автоматически (оставшееся время/оставшиеся круги)")
            checked: true
            ButtonGroup.group: orbitsButtons
            onCheckedChanged: if (checked) box.timingChosen()
        }
        Row {
            spacing: 16

            RadioButton {
                focusPolicy: Qt.NoFocus
                topPadding: 2
                bottomPadding: 2
                id: orbitsShowRemainingTime
                objectName: "orbitsShowRemainingTime"
                text: qsTr("Оставшееся время заезда")
                ButtonGroup.group: orbitsButtons
                onCheckedChanged: if (checked) box.timingChosen()
            }
            StoredCheckBox {
                topPadding: 2
                bottomPadding: 2
                id: printLastLapPhraseTimed
                objectName: "printLastLapPhraseTimed"
                text: qsTr('Надпись "LAST LAP"')
                category: "Orbits"
                key: "printLastLapPhraseTimed"
            }
        }
        RadioButton {
            focusPolicy: Qt.NoFocus
            topPadding: 2
            bottomPadding: 2
            id: orbitsShowRemainingLaps
            objectName: "orbitsShowRemainingLaps"
            text: qsTr("Оставшееся количество кругов")
            ButtonGroup.group: orbitsButtons
            onCheckedChanged: if (checked) box.timingChosen()
        }
        // On a line of its own under the laps it belongs to: beside them it runs off the window.
        CheckBox {
            focusPolicy: Qt.NoFocus
            x: orbitsShowRemainingLaps.indicator.width + orbitsShowRemainingLaps.spacing
            topPadding: 2
            bottomPadding: 2
            id: printLastLapPhrase
            objectName: "printLastLapPhrase"
            text: qsTr('Надпись "LAST LAP", когда остался 1 круг')
        }
        RadioButton {
            focusPolicy: Qt.NoFocus
            topPadding: 2
            bottomPadding: 2
            id: orbitsShowElapsedTime
            objectName: "orbitsShowElapsedTime"
            text: qsTr("Время заезда")
            ButtonGroup.group: orbitsButtons
            onCheckedChanged: if (checked) box.timingChosen()
        }
        StoredCheckBox {
            topPadding: 2
            bottomPadding: 2
            id: cbBlankWhenStale
            objectName: "blankWhenStale"
            text: qsTr("Гасить табло без данных")
            category: "Orbits"
            key: "blankWhenStale"
            // A quiet feed's last value must not look live.
            defaultChecked: true
        }
        // The operator program's only: the unit has no feed.
        StoredCheckBox {
            topPadding: 2
            bottomPadding: 2
            id: yellowFollowsFlag
            objectName: "yellowFollowsFlag"
            visible: Program.flagYellow !== null
            text: qsTr("Жёлтый по флагу хронометража")
            category: "Lights"
            key: "yellowFollowsFlag"
        }
        Binding {
            target: Program.flagYellow
            property: "enabled"
            value: yellowFollowsFlag.checked
            when: yellowFollowsFlag.loaded
            // The program's rule keeps the choice while the screen is made anew.
            restoreMode: Binding.RestoreNone
        }
    }
}
