import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQml 2.15
import QtQuick.Window 2.15
import QtQml.Models 2.15
import Lumetra 1.0
import ScoreboardStyle 1.0
import "overlay"
import "display"
import "panel"
import "remote"

// The operator screen: the panel strip at the top left, the buttons beside it, the operator
// panel below. The functions here are also what the peer may call remotely (RemoteCalls).
Rectangle {
    id: mainRect
    anchors.fill: parent

    // What the program publishes: null where this program has none (the unit has no app link
    // and no timing feed, the operator no control link).
    readonly property AppLink appLink: Program.appSocket
    readonly property LinkFacade controlLink: Program.controlSocket
    readonly property TimingFeed orbitsFeed: Program.orbitsSource
    readonly property RaceRecord record: Program.raceRecord
    // A simple unit shows pictures only, and no moving text: the last one heard was of that kind.
    readonly property bool simplePeer: appLink !== null && appLink.lumetraState.type === "SIMPLE"
    // One is connected now: the panel offers no moving text meanwhile.
    readonly property bool simplePeerConnected: simplePeer && appLink.lumetraState.connected === true
    // While a call from the link runs: it never answers with a picture, so that a forged peer
    // cannot turn a short datagram into a long one for somebody else.
    property bool runningRemoteCall: false
    // The strip shows the timing data that the display asked for, not some other text.
    property bool timingShown: false
    readonly property bool unitConnected: appLink !== null && appLink.lumetraState.connected === true
    // The operator's last press was a start while no unit was connected.
    property bool startWithoutUnit: false
    onUnitConnectedChanged: if (unitConnected) startWithoutUnit = false

    // A text put on the panel, for the race record, with its origin (ActionOrigin).
    function recordText(text, origin) {
        if (record)
            record.recordText(text, origin === undefined ? ActionOrigin.Screen : origin)
    }

    function sendCommand(text) {
        if (appLink)
            appLink.sendCommand(text)
    }

    // What the strip's text shows, for a unit that has just become the peer: null when only
    // the lamps are shown.
    property var shownText: null

    function hideOverlay() {
        shownText = null
        timingShown = false
        panel.endManualOutput()
        overlay.hide()
    }

    // The same call for the peer.
    function mirror(name, args) {
        sendCommand(Vocabulary.command(name, args))
    }

    function switchToOrbits() {
        hideOverlay()
        mirror("switchToOrbits", [])
    }

    function switchOffOrbits() {
        panel.turnTimingOff()
        mirror("switchOffOrbits", [])
    }

    function hideAllAnimations(keepOrbits) {
        if (keepOrbits === undefined)
            keepOrbits = false
        hideOverlay()
        mirror("hideAllAnimations", [keepOrbits])
    }

    // On the unit, while a call of the operator runs: the unit keeps its own record of it.
    function toldByTheOperator() {
        return runningRemoteCall && controlLink !== null
    }

    function showMarqueeText(value) {
        timingShown = false
        panel.turnTimingOff()
        overlay.showMarquee(value)
        if (toldByTheOperator())
            recordText(value, ActionOrigin.Link)
        shownText = { marquee: true, value: value }
        // The moving text goes to the peer as text, never as a picture; a simple unit has none.
        if (!simplePeer)
            mirror("showMarqueeText", [value])
    }

    function showSimpleText(value, keepOrbits, fontSize, digitsOnly) {
        if (keepOrbits === undefined)
            keepOrbits = false
        if (fontSize === undefined)
            fontSize = 40
        if (digitsOnly === undefined)
            digitsOnly = true
        timingShown = false
        if (!keepOrbits)
            panel.turnTimingOff()
        overlay.showStatic(value, fontSize)
        // The operator's own texts, not the timing values or counts that stream by.
        if (toldByTheOperator() && !keepOrbits && !digitsOnly)
            recordText(value, ActionOrigin.Link)
        shownText = { marquee: false, value: value, keepOrbits: keepOrbits, fontSize: fontSize, digitsOnly: digitsOnly }
        sendStaticText(value, keepOrbits, fontSize, digitsOnly)
    }

    // `owed`: for a unit that has just joined (appLink.sendOwed).
    function sendStaticText(value, keepOrbits, fontSize, digitsOnly, owed) {
        if (!appLink)
            return
        if (!Vocabulary.sendsPicture(simplePeer, value, digitsOnly)) {
            var command = Vocabulary.command("showSimpleText", [value, keepOrbits, fontSize, digitsOnly])
            if (owed)
                appLink.sendOwed(command)
            else
                sendCommand(command)
        } else if (!runningRemoteCall) {
            // A simple unit cannot draw text: it gets the strip's picture instead.
            overlay.grabStatic(function (image) {
                if (!appLink)
                    return
                if (owed)
                    appLink.sendImageOwed(image)
                else
                    appLink.sendImage(image)
            })
        }
    }

    // A unit that has just become the peer (first heard, back after silence, either end started
    // anew) is sent what the strip shows: the lamps, the text, and (from the link itself) the
    // brightness. At most once a second; without a link key the link bounds it further
    // (AppLink.sendOwed).
    property double resyncedAt: -1000

    function resync() {
        if (!appLink || Date.now() - resyncedAt < 1000)
            return
        resyncedAt = Date.now()
        // After the call that asked has run: what goes out is no answer to it.
        Qt.callLater(sendStrip)
    }

    function sendStrip() {
        if (!appLink)
            return
        // Not the lamp test's lamps: they are this box's own, and its end would not follow.
        var lamps = Program.lightsController.decidedState()
        var owe = function (name, args) { appLink.sendOwed(Vocabulary.command(name, args)) }
        owe("showLamps", [lamps.red0Light, lamps.red1Light, lamps.red2Light, lamps.red3Light, lamps.yellowActive])
        if (shownText === null)
            owe("hideAllAnimations", [true])
        else if (shownText.marquee)
            owe("showMarqueeText", [shownText.value])
        else
            sendStaticText(shownText.value, shownText.keepOrbits, shownText.fontSize, shownText.digitsOnly, true)
    }

    // The operator's lamps on this strip, as a unit that has just become the peer is told them.
    // Runs the lamps directly, not a button: the text stays, and nothing is sent back.
    function showLamps(red0, red1, red2, red3, yellow) {
        Program.lightsController.showLamps(red0, red1, red2, red3, yellow)
    }

    // F5 and F6 show the operator's texts from their fields, as the buttons beside them do;
    // an empty field shows nothing, and a simple unit has no moving text.
    function operatorKey(key) {
        if (key === Qt.Key_F5) {
            if (panel.marqueeText !== "" && !simplePeerConnected)
                operatorMarquee(panel.marqueeText, ActionOrigin.Key)
        } else if (key === Qt.Key_F6) {
            if (panel.staticText !== "")
                operatorStatic(panel.staticText, panel.staticTextSize, ActionOrigin.Key)
        } else {
            hideAllAnimations()
            controlButtons.keyPressed(key)
        }
    }

    // The operator's own texts, from the panel or its keys (`origin`; the panel when not given).
    function operatorStatic(text, size, origin) {
        hideAllAnimations()
        recordText(text, origin)
        showSimpleText(text, false, size, false)
    }

    function operatorMarquee(text, origin) {
        hideAllAnimations()
        recordText(text, origin)
        showMarqueeText(text)
    }

    // Whether the keyboard is with a control of the operator panel (a field being edited, the
    // spin box, the slider).
    function panelHasFocus() {
        for (var item = Window.activeFocusItem; item; item = item.parent) {
            if (item === panel)
                return true
        }
        return false
    }

    // Escape leaves a field being edited and does nothing else there; elsewhere it resets.
    function escapePressed() {
        if (panelHasFocus())
            lumetraBlock.forceActiveFocus()
        else
            operatorKey(Qt.Key_Escape)
    }

    // Runs a call text from the peer, if it belongs to the remote vocabulary. `pushButton`: the
    // unit's own push-button caused it.
    function eval_wrapper(func, pushButton) {
        runningRemoteCall = true
        try {
            remoteCalls.run(func, pushButton === true ? ActionOrigin.UnitPushButton : ActionOrigin.Link)
        } finally {
            runningRemoteCall = false
        }
    }

    Lumetra {
        id: lumetraBlock
        objectName: "lumetraBlock"
        x: 0
        y: 0
        focus: true
        lightsState: Program.lightsController.state
    }

    // The operator's keys act whatever has the focus, a text field included: there they type
    // nothing. Held down, a key acts once. No other key changes what the strip shows.
    Instantiator {
        model: [{ sequence: "Esc", key: Qt.Key_Escape }, { sequence: "F1", key: Qt.Key_F1 },
                { sequence: "F2", key: Qt.Key_F2 }, { sequence: "F3", key: Qt.Key_F3 },
                { sequence: "F4", key: Qt.Key_F4 }, { sequence: "F5", key: Qt.Key_F5 },
                { sequence: "F6", key: Qt.Key_F6 }]
        delegate: Shortcut {
            sequence: modelData.sequence
            autoRepeat: false
            context: Qt.WindowShortcut
            onActivated: modelData.key === Qt.Key_Escape ? escapePressed() : operatorKey(modelData.key)
        }
    }

    ButtonBlock {
        id: controlButtons
        objectName: "controlButtons"
        anchors.top: parent.top
        anchors.left: lumetraBlock.right
        anchors.leftMargin: 16
        onActionStarted: hideAllAnimations()
        onEchoRequested: {
            if (appLink && !mainRect.unitConnected)
                mainRect.startWithoutUnit = button === "standingStartButton" || button === "rollingStartButton"
            var call = Vocabulary.command("doClick", [button, false])
            if (appLink)
                appLink.sendCommand(call)
            // The operator records the unit's own push-button as such; older operators ignore the mark.
            if (controlLink)
                controlLink.sendCommand(origin === ActionOrigin.PushButton ? Vocabulary.pushButtonEcho(call) : call)
        }
    }

    // Under the buttons: the starter's hold, and a start with no unit connected.
    Column {
        anchors.top: controlButtons.bottom
        anchors.topMargin: 2
        anchors.left: controlButtons.left
        spacing: 2

        // The starter's hold: from the fourth red to lights out, in the warning colour past the
        // limit. The operator's aid only; the gantry shows nothing of it.
        Text {
            objectName: "holdTime"
            visible: record !== null && record.holding
            font.pixelSize: 16
            font.bold: true
            color: record !== null && record.holdMs > record.holdLimitMs ? ScoreboardStyle.warningColor : "black"
            text: record !== null ? qsTr("Удержание красных: %1 с").arg((record.holdMs / 1000).toFixed(1)
                                                                      .replace(".", qsTr(",", "decimal separator")))
                                  : ""
        }

        // The gantry stays dark when the operator starts with no unit connected: the screen says so
        // until the next press or until a unit is connected (the start itself runs: the operator
        // may be rehearsing).
        Text {
            objectName: "noUnitNotice"
            visible: mainRect.startWithoutUnit
            textFormat: Text.PlainText
            color: ScoreboardStyle.warningColor
            text: qsTr("Светофор не подключен: старт только на этом экране")
        }
    }

    TextOverlay {
        id: overlay
        objectName: "scrollingText"
        anchors.fill: lumetraBlock
    }

    ScoreboardDisplay {
        id: display
        objectName: "displayBlock"
        runData: orbitsFeed ? orbitsFeed.runData : ({})
        timingSelection: panel.timingSelection
        lastLapPhrase: panel.lastLapPhrase
        lastLapPhraseTimed: panel.lastLapPhraseTimed
        blankWhenStale: panel.blankWhenStale
        secondsSinceHeartbeat: orbitsFeed ? orbitsFeed.secondsSinceHeartbeat : -1
        timingShown: mainRect.timingShown
        displayMode: panel.displayMode
        manualLaps: panel.manualLaps
        countdownText: panel.countdownText
        buttonState: controlButtons.buttonState
        resetClickedTime: controlButtons.resetClickedTime
        onTextRequested: {
            showSimpleText(text, keepOrbits)
            // Only run data is shown keeping the timing selection.
            mainRect.timingShown = keepOrbits
        }
        onBlankRequested: hideAllAnimations(true)
        onHideRequested: hideAllAnimations(true)
        onTimingOffRequested: switchOffOrbits()
        onCountdownTicked: panel.countdownText = text
    }

    // On a small screen (800 × 480) the panel scrolls below the strip, which keeps its place.
    Flickable {
        id: panelView
        objectName: "panelView"
        anchors.top: lumetraBlock.bottom
        anchors.topMargin: 24
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: panel.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        // Where the panel fits, clicks and drags are the controls' alone.
        interactive: contentHeight > height
        clip: true
        ScrollBar.vertical: ScrollBar {
            policy: panelView.contentHeight > panelView.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
        }

        OperatorPanel {
            id: panel
            objectName: "operatorPanel"
            width: panelView.width
            runData: display.runData
            feedConnected: orbitsFeed !== null && orbitsFeed.sourceConnected
            secondsSinceHeartbeat: orbitsFeed ? orbitsFeed.secondsSinceHeartbeat : -1
            feedStale: orbitsFeed !== null && orbitsFeed.dataStale
            feedDownReason: orbitsFeed ? orbitsFeed.downReason : ""
            // With whether the link runs with a key, on either end.
            peerState: appLink ? Object.assign({ keyed: appLink.keyed }, appLink.lumetraState)
                               : (controlLink ? { keyed: controlLink.keyed } : ({}))
            busyPort: (appLink && appLink.busyPort) || (controlLink && controlLink.busyPort) || 0
            simplePeer: mainRect.simplePeerConnected
            record: mainRect.record
            shownStaticSize: overlay.visible && overlay.simpleText.visible ? overlay.simpleText.font.pixelSize : 0
            shownStaticText: overlay.simpleText.text
            onAddressChosen: if (orbitsFeed) orbitsFeed.setSourceAddress(address)
            onBrightnessChosen: sendCommand(Vocabulary.brightnessCommand(level))
            onTimingChosen: switchToOrbits()
            onStaticTextRequested: operatorStatic(text, size)
            onMarqueeTextRequested: operatorMarquee(text)
            onCountdownStartRequested: display.doStartCountdown(text)
            onCountdownStopRequested: display.doStopCountdown()
        }
    }

    // The phone remote: its presses are the buttons' own clicks (mirrored to the unit), and
    // each shows here for a few seconds; the phones' picture of the strip gets its text.
    Connections {
        target: Program.phoneRemote
        function onPressRequested(button, session) {
            var name = OperatorButton.objectNameOf(button)
            if (name !== "")
                controlButtons[name].doClick(true, ActionOrigin.Phone, session)
        }
    }
    Binding {
        target: Program.phoneRemote
        when: Program.phoneRemote !== null
        property: "shownText"
        restoreMode: Binding.RestoreNone
        value: !overlay.visible ? "" : overlay.simpleText.visible ? overlay.simpleText.text : overlay.marqueeText.text
    }
    Text {
        objectName: "phoneNotice"
        anchors.top: controlButtons.bottom
        anchors.topMargin: 8
        anchors.left: controlButtons.left
        textFormat: Text.PlainText
        font.pixelSize: 18
        color: "#b00000"
        text: Program.phoneRemote ? Program.phoneRemote.notice : ""
    }

    RemoteCalls {
        id: remoteCalls
        screen: mainRect
        buttons: controlButtons
    }

    Connections {
        target: controlLink
        function onRunQmlFunc(func, pushButton) { eval_wrapper(func, pushButton) }
    }

    Connections {
        target: appLink
        function onRunQmlFunc(func, pushButton) { eval_wrapper(func, pushButton) }
        function onPeerJoined() { resync() }
    }
}
