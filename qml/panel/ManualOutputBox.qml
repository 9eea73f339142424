import QtQuick 2.15
import QtQuick.Controls 2.15
import ScoreboardStyle 1.0

// A lap count, a countdown or the time of day, set by hand.
GroupBox {
    id: box
    padding: 6
    title: qsTr("Вывод времени и кругов (ручной режим)")

    // "none", "manualLaps", "countdownTime" or "currentTime".
    readonly property string displayMode: {
        var mode = "none"
        if (cbShowLaps.checked)
            mode = "manualLaps"
        if (cbShowTime.checked) {
            if (rbShowCountdown.checked)
                mode = "countdownTime"
            if (rbShowCurrentTime.checked)
                mode = "currentTime"
        }
        return mode
    }
    readonly property int laps: lapsCount.value
    property alias countdownText: countDownTime.text

    signal countdownStartRequested(string text)
    signal countdownStopRequested()

    // The running countdown's time: shown in its field, but never over what is being typed
    // there.
    property string runningText: ""
    function showCountdown(text) {
        runningText = text
        if (!countDownTime.activeFocus)
            countDownTime.text = text
    }

    function endManualOutput() {
        cbShowLaps.checked = false
        cbShowTime.checked = false
    }

    Row {
        Column {
            CheckBox {
                focusPolicy: Qt.NoFocus
                topPadding: 2
                bottomPadding: 2
                id: cbShowLaps
                objectName: "cbShowLaps"
                text: qsTr("Выводить круги")
                onCheckStateChanged: if (checked) cbShowTime.checked = false
            }
            SpinBox {
                id: lapsCount
                objectName: "lapsCount"
                // Escape: the count in use again.
                function cancelEdit() {
                    contentItem.text = textFromValue(value, locale)
                }
                from: 0
                to: 10000
                value: 0
                editable: true
                enabled: cbShowLaps.checked
            }
        }
        Column {
            CheckBox {
                focusPolicy: Qt.NoFocus
                topPadding: 2
                bottomPadding: 2
                id: cbShowTime
                objectName: "cbShowTime"
                text: qsTr("Выводить время")
                onCheckStateChanged: if (checked) cbShowLaps.checked = false
            }
            Column {
                enabled: cbShowTime.checked

                ButtonGroup { id: timeButtons }

                Row {
                    spacing: 8

                    RadioButton {
                        focusPolicy: Qt.NoFocus
                        topPadding: 2
                        bottomPadding: 2
                        id: rbShowCountdown
                        objectName: "rbShowCountdown"
                        text: qsTr("Обратный отсчет")
                        checked: true
                        ButtonGroup.group: timeButtons
                    }
                    TextField {
                        id: countDownTime
                        objectName: "countDownTime"
                        text: "00:00:00"
                        // Every position a digit; the field keeps what the operator typed, so
                        // that a time it cannot count shows in the warning colour.
                        inputMask: "99:99:99"
                        // What the field showed when the operator began to type in it.
                        property string editStart: text
                        onActiveFocusChanged: if (activeFocus) editStart = text
                        // Escape: the time in use again.
                        function cancelEdit() {
                            text = box.runningText !== "" ? box.runningText : editStart
                        }
                        readonly property bool timeValid: acceptableInput
                                                          && /^\d\d:[0-5]\d:[0-5]\d$/.test(text)
                        color: timeValid ? palette.text : ScoreboardStyle.warningColor
                    }
                    Button {
                        focusPolicy: Qt.NoFocus
                        objectName: "startCountdown"
                        text: qsTr("Старт")
                        width: 64
                        enabled: countDownTime.timeValid
                        onClicked: if (countDownTime.timeValid) box.countdownStartRequested(countDownTime.text)
                    }
                    Button {
                        focusPolicy: Qt.NoFocus
                        objectName: "stopCountdown"
                        text: qsTr("Стоп")
                        width: 64
                        onClicked: box.countdownStopRequested()
                    }
                }
                RadioButton {
                    focusPolicy: Qt.NoFocus
                    topPadding: 2
                    bottomPadding: 2
                    id: rbShowCurrentTime
                    objectName: "rbShowCurrentTime"
                    text: qsTr("Текущее время дня")
                    ButtonGroup.group: timeButtons
                }
            }
        }
    }
}
