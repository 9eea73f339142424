import QtQuick 2.15
import QtQml 2.15
import Lumetra 1.0
import "display"
import "panel"
import "remote"
import "notices"
import "keys"
import "gantry"

// The operator screen: the panel strip at the top left, the buttons beside it, the operator
// panel below. What the strip shows is the program's model of it (Program.strip); the functions
// here are also what the peer may call remotely (RemoteCalls).
Rectangle {
    id: mainRect
    anchors.fill: parent

    // What the program publishes: null where this program has none (the unit has no app link
    // and no timing feed, the operator no control link).
    readonly property AppLink appSocket: Program.appSocket
    readonly property LinkFacade controlLink: Program.controlSocket
    readonly property TimingFeed orbitsFeed: Program.orbitsSource
    readonly property RaceRecord record: Program.raceRecord
    readonly property StripModel strip: Program.strip
    // While a call from the link runs: it never answers with a picture, so that a forged peer
    // cannot turn a short datagram into a long one for somebody else.
    property bool runningRemoteCall: false
    readonly property bool unitConnected: appSocket !== null && appSocket.lumetraState.connected === true
    // A panel shows no lamps: the gantry is not connected.
    readonly property bool gantryConnected: unitConnected && !(strip && strip.panelPeer)
    // The operator's last press was a start while no gantry was connected.
    property bool startWithoutUnit: false
    onGantryConnectedChanged: if (gantryConnected) startWithoutUnit = false

    function hideOverlay() {
        panel.endManualOutput()
        strip.clear()
    }

    // The same call for the peer.
    function mirror(name, args) {
        if (appSocket)
            appSocket.sendCommand(Vocabulary.command(name, args))
    }

    function switchToOrbits() {
        hideOverlay()
        mirror("switchToOrbits", [])
    }

    function switchOffOrbits() {
        panel.turnTimingOff()
        mirror("switchOffOrbits", [])
    }

    function hideAllAnimations(keepOrbits = false) {
        hideOverlay()
        mirror("hideAllAnimations", [keepOrbits])
    }

    // On the unit, while a call of the operator runs: the unit keeps its own record of it.
    readonly property bool toldByTheOperator: runningRemoteCall && controlLink !== null

    // The strip's model sends each text to the unit as the unit can take it.
    function showMarqueeText(value) {
        panel.turnTimingOff()
        strip.showMoving(value, toldByTheOperator, ActionOrigin.Link)
    }

    function showSimpleText(value, keepOrbits = false, fontSize = 40, digitsOnly = true) {
        if (!keepOrbits)
            panel.turnTimingOff()
        strip.showStatic(value, keepOrbits, fontSize, digitsOnly, toldByTheOperator, ActionOrigin.Link)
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
            if (panel.marqueeText !== "" && !strip.simplePeerConnected)
                operatorMarquee(panel.marqueeText, ActionOrigin.Key)
        } else if (key === Qt.Key_F6) {
            if (panel.staticText !== "")
                operatorStatic(panel.staticText, panel.staticTextSize, ActionOrigin.Key)
        } else {
            controlButtons.keyPressed(key)
        }
    }

    // The operator's own texts, from the panel or its keys (`origin`; the panel when not given):
    // the race record keeps them.
    function operatorStatic(text, size, origin = ActionOrigin.Screen) {
        hideAllAnimations()
        panel.turnTimingOff()
        strip.showStatic(text, false, size, false, true, origin)
    }

    function operatorMarquee(text, origin = ActionOrigin.Screen) {
        hideAllAnimations()
        panel.turnTimingOff()
        strip.showMoving(text, true, origin)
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

    StripView {
        id: stripView
        focus: true
        strip: mainRect.strip
        // A call from the link is never answered with a picture.
        picturesHeld: runningRemoteCall
    }

    // Over the strip: the gantry shows something else (the operator's only; its state line is a
    // row of the status area).
    GantryView {
        x: stripView.x
        y: stripView.y
        width: stripView.width
        height: stripView.height
        gantry: Program.gantry
    }

    OperatorKeys {
        panel: panel
        home: stripView
        onOperatorKeyPressed: mainRect.operatorKey(key)
    }

    ButtonBlock {
        id: controlButtons
        objectName: "controlButtons"
        anchors.top: parent.top
        anchors.left: stripView.right
        anchors.leftMargin: 16
        onEchoRequested: {
            if (appSocket && !mainRect.gantryConnected)
                mainRect.startWithoutUnit = button === "standingStartButton" || button === "rollingStartButton"
            var call = Vocabulary.command("doClick", [button, false])
            if (appSocket)
                appSocket.sendCommand(call)
            // The operator records the unit's own push-button as such; older operators ignore the mark.
            if (controlLink)
                controlLink.sendCommand(origin === ActionOrigin.PushButton ? Vocabulary.pushButtonEcho(call) : call)
        }
    }

    StatusNotices {
        id: statusArea
        objectName: "statusArea"
        anchors.top: controlButtons.bottom
        anchors.left: controlButtons.left
        startWithoutUnit: mainRect.startWithoutUnit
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
        timingShown: strip.timingShown
        displayMode: panel.displayMode
        manualLaps: panel.manualLaps
        countdownText: panel.countdownText
        // A panel keeps getting the timing while the lamps hold the strip here.
        lampsOwnStrip: strip.lampsOwnPeerStrip
        onTextRequested: {
            showSimpleText(text, keepOrbits)
            // Only run data is shown keeping the timing selection.
            strip.setTimingShown(keepOrbits)
        }
        onBlankRequested: hideAllAnimations(true)
        onHideRequested: hideAllAnimations(true)
        onTimingOffRequested: switchOffOrbits()
        onCountdownTicked: panel.showCountdown(text)
    }

    PanelView {
        id: panelView
        // Below the strip, and below every notice shown.
        anchors.top: parent.top
        anchors.topMargin: Math.max(stripView.height + 24, statusArea.y + statusArea.height + 4)
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: panel.implicitHeight

        OperatorPanel {
            id: panel
            objectName: "operatorPanel"
            width: panelView.width
            runData: display.runData
            feedConnected: orbitsFeed !== null && orbitsFeed.sourceConnected
            secondsSinceHeartbeat: orbitsFeed ? orbitsFeed.secondsSinceHeartbeat : -1
            feedStale: orbitsFeed !== null && orbitsFeed.dataStale
            feedDownReason: orbitsFeed ? orbitsFeed.downReason : ""
            // With whether the link runs with a key, on either end, and which end this is.
            peerState: appSocket ? Object.assign({ keyed: appSocket.keyed, operatorSide: true }, appSocket.lumetraState)
                                 : (controlLink ? { keyed: controlLink.keyed } : ({}))
            busyPort: (appSocket && appSocket.busyPort) || (controlLink && controlLink.busyPort) || 0
            // A simple unit connected now: the panel offers no moving text meanwhile.
            simplePeer: strip.simplePeerConnected
            record: mainRect.record
            shownStaticSize: stripView.overlay.visible && stripView.overlay.simpleText.visible
                             ? stripView.overlay.simpleText.font.pixelSize : 0
            shownStaticText: stripView.overlay.simpleText.text
            onAddressChosen: if (orbitsFeed) orbitsFeed.setSourceAddress(address)
            onBrightnessChosen: strip.setBrightness(level)
            onTimingChosen: switchToOrbits()
            // The timing value goes from the strip with the choice.
            onTimingOff: if (strip.timingShown) hideAllAnimations(true)
            onStaticTextRequested: operatorStatic(text, size)
            onMarqueeTextRequested: operatorMarquee(text)
            onCountdownStartRequested: display.doStartCountdown(text)
            onCountdownStopRequested: display.doStopCountdown()
        }
    }

    // The phone remote: its presses are the buttons' own clicks (mirrored to the unit), and
    // each shows here for a few seconds.
    Connections {
        target: Program.phoneRemote
        function onPressRequested(button, session) {
            var name = OperatorButton.objectNameOf(button)
            if (name !== "")
                controlButtons[name].doClick(true, ActionOrigin.Phone, session)
        }
    }

    // The yellow following the feed's flag presses СИГНАЛ as any press does (mirrored to the
    // unit), with its own origin.
    Connections {
        target: Program.flagYellow
        function onToggleRequested() {
            controlButtons.yellowSignalButton.doClick(true, ActionOrigin.Feed)
        }
    }

    // The peers' calls, from either link.
    RemoteCalls {
        id: remoteCalls
        screen: mainRect
        buttons: controlButtons
        appSocket: mainRect.appSocket
        controlLink: mainRect.controlLink
    }
}
