import QtQuick 2.12
import QtQuick.Window 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import ScoreboardStyle 1.0
import Qt.labs.settings 1.1
import QtQml 2.12

// The operator screen: the panel strip at the top left, the buttons beside it, the operator
// panel below. The functions here are also what the peer may call remotely.
Rectangle {
    id: mainRect
    anchors.fill: parent

    function sendCommand(text) {
        if (typeof appSocket !== "undefined")
            appSocket.sendCommand(text)
    }

    function hideOverlay() {
        cbShowLaps.checked = false
        cbShowTime.checked = false
        scrollingText.visible = false
        scrollingText.marqueeText.visible = false
        scrollingText.simpleText.visible = false
        scrollingText.marqueeAnimation.running = false
    }

    function switchToOrbits() {
        hideOverlay()
        sendCommand("FUNC:switchToOrbits()")
    }

    function switchOffOrbits() {
        noOrbits.checked = true
        sendCommand("FUNC:switchOffOrbits()")
    }

    function hideAllAnimations(keepOrbits) {
        if (keepOrbits === undefined)
            keepOrbits = false
        hideOverlay()
        sendCommand("FUNC:hideAllAnimations()\t" + keepOrbits)
    }

    function showMarqueeText(value) {
        noOrbits.checked = true
        scrollingText.marqueeAnimation.running = false
        scrollingText.simpleText.visible = false
        scrollingText.resetPosition()
        scrollingText.marqueeText.text = value
        scrollingText.marqueeText.visible = true
        scrollingText.marqueeAnimation.running = true
        scrollingText.visible = true
        // The moving text always goes to the peer as text, never as a picture.
        sendCommand("FUNC:showMarqueeText()\t\"" + value + "\"")
    }

    function showSimpleText(value, keepOrbits, fontSize, digitsOnly) {
        if (keepOrbits === undefined)
            keepOrbits = false
        if (fontSize === undefined)
            fontSize = 40
        if (digitsOnly === undefined)
            digitsOnly = true
        if (!keepOrbits)
            noOrbits.checked = true
        scrollingText.marqueeText.visible = false
        scrollingText.marqueeAnimation.running = false
        scrollingText.simpleText.text = value
        scrollingText.simpleText.visible = true
        scrollingText.simpleText.font.pixelSize = fontSize
        scrollingText.visible = true
        if (typeof appSocket === "undefined")
            return
        if (appSocket.lumetraState.type !== "SIMPLE" || digitsOnly) {
            sendCommand("FUNC:showSimpleText()\t\"" + value + "\"\t" + keepOrbits + "\t" + fontSize
                        + "\t" + digitsOnly)
        } else {
            // A simple unit cannot draw text: it gets the strip's picture instead.
            scrollingText.simpleText.grabToImage(function (result) {
                appSocket.sendImage(result.image)
            }, Qt.size(160, 40))
        }
    }

    // Runs a call text from the peer. Only the remote vocabulary is accepted, parsed here and
    // called with its arguments; anything else is refused with a warning and has no effect.
    // Text arguments are taken as they stand between their quotes.
    function eval_wrapper(func) {
        var text = String(func)
        var m
        if (text === "switchToOrbits()") {
            switchToOrbits()
        } else if (text === "switchOffOrbits()") {
            switchOffOrbits()
        } else if ((m = /^hideAllAnimations\((true|false)?\)$/.exec(text))) {
            hideAllAnimations(m[1] === undefined ? undefined : m[1] === "true")
        } else if ((m = /^showMarqueeText\("([\s\S]*)"\)$/.exec(text))) {
            showMarqueeText(m[1])
        } else if ((m = /^showSimpleText\("([\s\S]*)"(?:,(true|false)(?:,(\d{1,4}(?:\.\d+)?)(?:,(true|false))?)?)?\)$/.exec(text))) {
            showSimpleText(m[1], m[2] === undefined ? undefined : m[2] === "true",
                           m[3] === undefined ? undefined : Number(m[3]),
                           m[4] === undefined ? undefined : m[4] === "true")
        } else if ((m = /^controlButtons\.(resetButton|yellowSignalButton|standingStartButton|rollingStartButton)\.doClick\((true|false)\)$/.exec(text))) {
            controlButtons[m[1]].doClick(m[2] === "true")
        } else {
            console.warn("Refused remote call: " + JSON.stringify(text))
        }
    }

    Lumetra {
        id: lumetraBlock
        objectName: "lumetraBlock"
        x: 0
        y: 0
        focus: true

        Keys.onPressed: {
            hideAllAnimations()
            switch (event.key) {
            case Qt.Key_Escape:
            case Qt.Key_F1:
                controlButtons.resetButton.clicked()
                break
            case Qt.Key_F2:
                controlButtons.yellowSignalButton.clicked()
                break
            case Qt.Key_F3:
                controlButtons.standingStartButton.clicked()
                break
            case Qt.Key_F4:
                controlButtons.rollingStartButton.clicked()
                break
            case Qt.Key_F5:
                // Brings back the moving text the overlay holds.
                showMarqueeText(scrollingText.marqueeText.text)
                break
            case Qt.Key_F6:
                showSimpleText(scrollingText.simpleText.text)
                break
            }
        }
    }

    Connections {
        target: lightsController
        function onButtonPressed(button) {
            switch (button) {
            case "reset":
                controlButtons.resetButton.clicked()
                break
            case "signal":
                controlButtons.yellowSignalButton.clicked()
                break
            case "standingStart":
                controlButtons.standingStartButton.clicked()
                break
            case "rollingStart":
                controlButtons.rollingStartButton.clicked()
                break
            }
        }
    }

    ButtonBlock {
        id: controlButtons
        objectName: "controlButtons"
        anchors.top: parent.top
        anchors.left: lumetraBlock.right
        anchors.leftMargin: 16
    }

    // The text overlay: covers the lamps with a static or a moving text.
    Rectangle {
        id: scrollingText
        objectName: "scrollingText"
        anchors.fill: lumetraBlock
        color: "black"
        clip: true
        visible: false

        property alias marqueeAnimation: marqueeAnimation
        property alias marqueeText: txt
        property alias simpleText: simpleText

        function resetPosition() {
            txt.x = scrollingText.width
        }

        Text {
            id: txt
            text: "Привет участникам соревнований!!!"
            color: "white"
            font.pixelSize: 20
            font.family: ScoreboardStyle.appFont.name
            x: scrollingText.width
            anchors.verticalCenter: parent.verticalCenter
            visible: false
            onTextChanged: rightToLeftAnimation.to = -txt.width

            SequentialAnimation {
                id: marqueeAnimation
                loops: Animation.Infinite
                running: false

                SmoothedAnimation {
                    id: rightToLeftAnimation
                    target: txt
                    property: "x"
                    from: scrollingText.width
                    to: -txt.width
                    velocity: 50
                    maximumEasingTime: 0
                }
                NumberAnimation {
                    target: txt
                    property: "x"
                    to: scrollingText.width
                    duration: 0
                }
            }
        }

        Text {
            id: simpleText
            text: "00:00:00"
            color: "white"
            anchors.fill: parent
            font.pixelSize: 40
            font.family: ScoreboardStyle.appFont.name
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.WordWrap
            visible: false
        }
    }

    // What the strip shows when it does not show the lamps, and the operator panel below it.
    Item {
        id: displayBlock
        objectName: "displayBlock"
        anchors.top: lumetraBlock.bottom
        anchors.topMargin: 24
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        // At shut-down the native objects go before the screen: read them only while they exist.
        property var orbitsRunData: typeof orbitsSource !== "undefined" && orbitsSource ? orbitsSource.runData : ({})
        property string displayMode: {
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
        property int countDownSeconds: 0
        property bool countdownRunning: false

        function lapsText(laps) {
            return printLastLapPhrase.checked && laps === 1 ? "LAST LAP" : laps
        }

        function showRemainingTime() {
            showSimpleText(orbitsRunData.remainingTime, true)
        }

        function showElapsedTime() {
            showSimpleText(orbitsRunData.elapsedTime, true)
        }

        function showRemainingLaps() {
            showSimpleText(lapsText(orbitsRunData.remainingLaps), true)
        }

        function formatTime(val) {
            var seconds = val % 60
            var minutes = Math.floor(val / 60) % 60
            var hours = Math.floor(val / 3600)
            function two(n) { return n < 10 ? "0" + n : "" + n }
            return two(hours) + ":" + two(minutes) + ":" + two(seconds)
        }

        // A blank or missing group of the field counts as 0.
        function doStartCountdown(initText) {
            var parts = String(initText).split(":")
            function group(i) {
                var n = parseInt(parts[i], 10)
                return isNaN(n) ? 0 : n
            }
            countDownSeconds = group(2) + group(1) * 60 + group(0) * 3600
            countdownTimer.restart()
            countdownRunning = true
        }

        function doStopCountdown() {
            countdownRunning = false
        }

        function hasValue(key) {
            return orbitsRunData !== undefined && orbitsRunData !== null
                    && orbitsRunData[key] !== undefined
        }

        onOrbitsRunDataChanged: {
            // No run data (none yet, or the feed is gone at shut-down): nothing to show.
            if (!hasValue("runMode"))
                return
            if (orbitsShowRemainingTime.checked) {
                showRemainingTime()
            } else if (orbitsShowElapsedTime.checked) {
                showElapsedTime()
            } else if (orbitsShowRemainingLaps.checked) {
                showRemainingLaps()
            } else if (orbitsAutoMode.checked) {
                var flag = orbitsRunData.flagState
                if (flag === "FINISH" || flag === "      ")
                    return
                // The lamps stay on the strip from a start until 5 s after the reset.
                if (controlButtons.buttonState !== 0
                        || Date.now() <= controlButtons.resetClickedTime + 5000)
                    return
                switch (orbitsRunData.runMode) {
                case "LAPS":
                    showRemainingLaps()
                    break
                case "TIMETOGO":
                    showRemainingTime()
                    break
                case "ELAPSEDTIME":
                    showElapsedTime()
                    break
                }
            }
        }

        onDisplayModeChanged: {
            if (displayMode === "none") {
                hideAllAnimations(true)
            } else if (displayMode === "manualLaps") {
                showSimpleText(lapsText(lapsCount.value))
                switchOffOrbits()
            } else if (displayMode === "currentTime") {
                switchOffOrbits()
            }
        }

        Timer {
            id: countdownTimer
            interval: 1000
            repeat: true
            running: true
            onTriggered: {
                if (displayBlock.countdownRunning && displayBlock.countDownSeconds > 0) {
                    displayBlock.countDownSeconds -= 1
                    countDownTime.text = displayBlock.formatTime(displayBlock.countDownSeconds)
                }
                if (displayBlock.displayMode === "currentTime")
                    showSimpleText(lightsController.getCurrentTime())
                else if (displayBlock.displayMode === "countdownTime")
                    showSimpleText(countDownTime.text)
            }
        }

        // The operator panel.
        Column {
            anchors.fill: parent

            GroupBox {
                padding: 6
                width: parent.width

                Row {
                    spacing: 8

                    Column {
                        id: sourceColumn

                        GroupBox {
                            padding: 6
                            title: "Источник данных"

                            Column {
                                spacing: 8

                                Row {
                                    spacing: 8

                                    Settings {
                                        category: "Orbits"
                                        property alias sourceAddress: orbitsSourceAddress.text
                                        property alias printLastLapPhrase: printLastLapPhrase.checked
                                    }
                                    Text {
                                        text: "Адрес:порт источника"
                                        anchors.verticalCenter: parent.verticalCenter
                                    }
                                    TextField {
                                        id: orbitsSourceAddress
                                        objectName: "orbitsSourceAddress"
                                        text: "localhost:50000"
                                        width: 150
                                        selectByMouse: true
                                        property bool passedOn: false
                                        function passOn() {
                                            passedOn = true
                                            if (typeof orbitsSource !== "undefined")
                                                orbitsSource.setSourceAddress(text)
                                        }
                                        onTextChanged: passOn()
                                        // The feed learns its first address from here, unless
                                        // the stored one has reached it already.
                                        Component.onCompleted: if (!passedOn) passOn()
                                    }
                                }

                                Grid {
                                    columns: 2
                                    columnSpacing: 16

                                    Text { text: "Подключение к Orbits" }
                                    Text {
                                        objectName: "orbitsStatus"
                                        text: typeof orbitsSource !== "undefined" && orbitsSource && orbitsSource.sourceConnected
                                              ? "подключен" : "отключен"
                                    }
                                    Text { text: "Время заезда" }
                                    Text {
                                        objectName: "elapsedTimeStatus"
                                        width: Math.max(implicitWidth, 1)
                                        text: displayBlock.hasValue("elapsedTime")
                                              ? displayBlock.orbitsRunData.elapsedTime + " " : ""
                                    }
                                    Text { text: "Оставшееся время" }
                                    Text {
                                        objectName: "remainingTimeStatus"
                                        width: Math.max(implicitWidth, 1)
                                        text: displayBlock.hasValue("remainingTime")
                                              ? displayBlock.orbitsRunData.remainingTime + " " : ""
                                    }
                                    Text { text: "Осталось кругов" }
                                    Text {
                                        objectName: "remainingLapsStatus"
                                        width: Math.max(implicitWidth, 1)
                                        text: displayBlock.hasValue("remainingLaps")
                                              ? displayBlock.orbitsRunData.remainingLaps + " " : ""
                                    }
                                }
                            }
                        }

                        GroupBox {
                            padding: 6
                            title: "Светофор"
                            width: parent.width

                            Column {
                                Text {
                                    objectName: "peerStatus"
                                    text: {
                                        var state = typeof appSocket !== "undefined" && appSocket ? appSocket.lumetraState : ({})
                                        return "Статус: " + (state.connected !== true ? "отключен"
                                                                                      : "подключен: " + state.ipAddress)
                                    }
                                }
                                Settings {
                                    category: "Panel"
                                    property alias brightness: brightnessValue.value
                                }
                                Row {
                                    spacing: 8

                                    Text {
                                        text: "Яркость"
                                        anchors.verticalCenter: parent.verticalCenter
                                    }
                                    Slider {
                                        id: brightnessValue
                                        objectName: "brightnessValue"
                                        from: 1
                                        to: 16
                                        value: 16
                                        property bool passedOn: false
                                        function passOn() {
                                            passedOn = true
                                            if (typeof appSocket !== "undefined")
                                                appSocket.sendCommand("BRIGHT:" + Math.floor(value))
                                        }
                                        onValueChanged: passOn()
                                        Component.onCompleted: if (!passedOn) passOn()
                                    }
                                }
                            }
                        }
                    }

                    GroupBox {
                        padding: 6
                        title: "Выводить на светофор"
                        width: displayBlock.width - sourceColumn.width - 8 - 12

                        Column {
                            ButtonGroup { id: orbitsButtons }

                            RadioButton {
                                topPadding: 2
                                bottomPadding: 2
                                id: noOrbits
                                objectName: "noOrbits"
                                text: "Не использовать"
                                ButtonGroup.group: orbitsButtons
                            }
                            RadioButton {
                                topPadding: 2
                                bottomPadding: 2
                                id: orbitsAutoMode
                                objectName: "orbitsAutoMode"
                                text: "Автоматически (оставшееся время/оставшиеся круги)"
                                checked: true
                                ButtonGroup.group: orbitsButtons
                                onCheckedChanged: if (checked) switchToOrbits()
                            }
                            RadioButton {
                                topPadding: 2
                                bottomPadding: 2
                                id: orbitsShowRemainingTime
                                objectName: "orbitsShowRemainingTime"
                                text: "Оставшееся время заезда"
                                ButtonGroup.group: orbitsButtons
                                onCheckedChanged: if (checked) switchToOrbits()
                            }
                            Row {
                                spacing: 16

                                RadioButton {
                                    topPadding: 2
                                    bottomPadding: 2
                                    id: orbitsShowRemainingLaps
                                    objectName: "orbitsShowRemainingLaps"
                                    text: "Оставшееся количество кругов"
                                    ButtonGroup.group: orbitsButtons
                                    onCheckedChanged: if (checked) switchToOrbits()
                                }
                                CheckBox {
                                    topPadding: 2
                                    bottomPadding: 2
                                    id: printLastLapPhrase
                                    objectName: "printLastLapPhrase"
                                    text: 'Надпись "LAST LAP", когда остался 1 круг'
                                }
                            }
                            RadioButton {
                                topPadding: 2
                                bottomPadding: 2
                                id: orbitsShowElapsedTime
                                objectName: "orbitsShowElapsedTime"
                                text: "Время заезда"
                                ButtonGroup.group: orbitsButtons
                                onCheckedChanged: if (checked) switchToOrbits()
                            }
                        }
                    }
                }
            }

            GroupBox {
                padding: 6
                title: "Вывод текста и бегущей строки"
                width: parent.width

                GridLayout {
                    columns: 4
                    anchors.fill: parent

                    Text { text: "Статический текст" }
                    TextField {
                        id: staticText
                        objectName: "staticText"
                        placeholderText: "Введите текст"
                        selectByMouse: true
                        Layout.fillWidth: true
                    }
                    SpinBox {
                        id: staticTextFontSize
                        objectName: "staticTextFontSize"
                        from: 5
                        to: 40
                        value: 40
                        editable: false
                        onValueModified: showStaticText.clicked()
                    }
                    Button {
                        id: showStaticText
                        objectName: "showStaticText"
                        text: "Вывести"
                        onClicked: {
                            hideAllAnimations()
                            showSimpleText(staticText.text, false, staticTextFontSize.value, false)
                        }
                    }

                    Text {
                        text: "Бегущая строка"
                        visible: marqueeRow.shown
                    }
                    TextField {
                        id: marqueeText
                        objectName: "marqueeText"
                        placeholderText: "Введите текст бегущей строки"
                        selectByMouse: true
                        Layout.fillWidth: true
                        visible: marqueeRow.shown
                    }
                    Button {
                        id: marqueeRow
                        objectName: "showMarqueeButton"
                        // A simple unit cannot run a moving text.
                        readonly property bool shown: typeof appSocket === "undefined" || !appSocket
                                                      || appSocket.lumetraState.type !== "SIMPLE"
                        text: "Вывести"
                        visible: shown
                        onClicked: {
                            hideAllAnimations()
                            showMarqueeText(marqueeText.text)
                        }
                    }
                }
            }

            GroupBox {
                padding: 6
                title: "Вывод времени и кругов (ручной режим)"
                width: parent.width

                Row {
                    Column {
                        CheckBox {
                            topPadding: 2
                            bottomPadding: 2
                            id: cbShowLaps
                            objectName: "cbShowLaps"
                            text: "Выводить круги"
                            onCheckStateChanged: if (checked) cbShowTime.checked = false
                        }
                        SpinBox {
                            id: lapsCount
                            objectName: "lapsCount"
                            from: 0
                            to: 10000
                            value: 0
                            editable: true
                            enabled: cbShowLaps.checked
                            onValueChanged: showSimpleText(displayBlock.lapsText(value))
                        }
                    }
                    Column {
                        CheckBox {
                            topPadding: 2
                            bottomPadding: 2
                            id: cbShowTime
                            objectName: "cbShowTime"
                            text: "Выводить время"
                            onCheckStateChanged: if (checked) cbShowLaps.checked = false
                        }
                        Column {
                            enabled: cbShowTime.checked

                            ButtonGroup { id: timeButtons }

                            Row {
                                spacing: 8

                                RadioButton {
                                    topPadding: 2
                                    bottomPadding: 2
                                    id: rbShowCountdown
                                    objectName: "rbShowCountdown"
                                    text: "Обратный отсчет"
                                    checked: true
                                    ButtonGroup.group: timeButtons
                                }
                                TextField {
                                    id: countDownTime
                                    objectName: "countDownTime"
                                    text: "00:00:00"
                                    inputMask: "00:00:00"
                                }
                                Button {
                                    objectName: "startCountdown"
                                    text: "Старт"
                                    width: 64
                                    onClicked: displayBlock.doStartCountdown(countDownTime.text)
                                }
                                Button {
                                    objectName: "stopCountdown"
                                    text: "Стоп"
                                    width: 64
                                    onClicked: displayBlock.doStopCountdown()
                                }
                            }
                            RadioButton {
                                topPadding: 2
                                bottomPadding: 2
                                id: rbShowCurrentTime
                                objectName: "rbShowCurrentTime"
                                text: "Текущее время дня"
                                ButtonGroup.group: timeButtons
                            }
                        }
                    }
                }
            }
        }
    }

    Connections {
        target: typeof controlSocket !== "undefined" ? controlSocket : null
        function onRunQmlFunc(func) { eval_wrapper(func) }
    }

    Connections {
        target: typeof appSocket !== "undefined" ? appSocket : null
        function onRunQmlFunc(func) { eval_wrapper(func) }
    }
}
