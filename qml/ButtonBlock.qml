import QtQuick 2.15
import QtQuick.Controls 2.12
import Lumetra 1.0

// The four operator buttons. Keys, push-buttons and remote calls all come through doClick, so
// every route runs the same code, each with its origin (ActionOrigin) for the lamps' events. The
// strip's text is the lamps' business (StripModel holds it for them); the screen passes the echo
// on. No button
// takes the focus: the operator's keys stay with the screen, and Space cannot click one again.
Row {
    id: buttonBlock
    spacing: 16

    // Bit 7: yellow signal on; 2 or 3: a standing or rolling start since the last reset.
    property int buttonState: 0
    property var resetClickedTime: 0
    property alias resetButton: resetButton
    property alias yellowSignalButton: yellowSignalButton
    property alias standingStartButton: standingStartButton
    property alias rollingStartButton: rollingStartButton

    // The peers are to repeat a click of this button, which `origin` caused.
    signal echoRequested(string button, int origin)

    function keyPressed(key) {
        switch (key) {
        case Qt.Key_Escape:
        case Qt.Key_F1:
            resetButton.doClick(true, ActionOrigin.Key)
            break
        case Qt.Key_F2:
            yellowSignalButton.doClick(true, ActionOrigin.Key)
            break
        case Qt.Key_F3:
            standingStartButton.doClick(true, ActionOrigin.Key)
            break
        case Qt.Key_F4:
            rollingStartButton.doClick(true, ActionOrigin.Key)
            break
        }
    }

    Connections {
        target: Program.pushButtons
        function onButtonPressed(button) {
            var name = OperatorButton.objectNameOf(button)
            if (name !== "")
                buttonBlock[name].doClick(true, ActionOrigin.PushButton)
        }
    }

    Button {
        id: resetButton
        focusPolicy: Qt.NoFocus
        text: OperatorButton.screenLabels[OperatorButton.Reset]
        // `origin` (ActionOrigin), with the phone's session for a phone's press: a click on the
        // screen when not given.
        function doClick(resendToRemote, origin, phoneSession) {
            Program.lightsController.resetReds(origin === undefined ? ActionOrigin.Screen : origin,
                                        phoneSession === undefined ? "" : phoneSession)
            if (resendToRemote)
                buttonBlock.echoRequested("resetButton", origin === undefined ? ActionOrigin.Screen : origin)
            buttonBlock.buttonState = buttonBlock.buttonState & 128
            buttonBlock.resetClickedTime = Date.now()
        }
        onClicked: doClick(true, ActionOrigin.Screen)
    }
    Button {
        id: yellowSignalButton
        focusPolicy: Qt.NoFocus
        text: OperatorButton.screenLabels[OperatorButton.Signal]
        // Checked while the yellow signal is on.
        checked: (buttonBlock.buttonState & 128) !== 0
        // `origin` (ActionOrigin), with the phone's session for a phone's press: a click on the
        // screen when not given.
        function doClick(resendToRemote, origin, phoneSession) {
            Program.lightsController.toggleYellow(origin === undefined ? ActionOrigin.Screen : origin,
                                        phoneSession === undefined ? "" : phoneSession)
            if (resendToRemote)
                buttonBlock.echoRequested("yellowSignalButton", origin === undefined ? ActionOrigin.Screen : origin)
            if (Program.lightsController.state.yellowActive)
                buttonBlock.buttonState = buttonBlock.buttonState | 128
            else
                buttonBlock.buttonState = buttonBlock.buttonState & 127
        }
        onClicked: doClick(true, ActionOrigin.Screen)
    }
    Button {
        id: standingStartButton
        focusPolicy: Qt.NoFocus
        text: OperatorButton.screenLabels[OperatorButton.StandingStart]
        // `origin` (ActionOrigin), with the phone's session for a phone's press: a click on the
        // screen when not given.
        // A start while one runs changes nothing, here or on the unit: the controller keeps it
        // for the record and the notice.
        function doClick(resendToRemote, origin, phoneSession) {
            if (!Program.lightsController.doStandingStart(origin === undefined ? ActionOrigin.Screen : origin,
                                        phoneSession === undefined ? "" : phoneSession))
                return
            if (resendToRemote)
                buttonBlock.echoRequested("standingStartButton", origin === undefined ? ActionOrigin.Screen : origin)
            buttonBlock.buttonState = buttonBlock.buttonState | 2
        }
        onClicked: doClick(true, ActionOrigin.Screen)
    }
    Button {
        id: rollingStartButton
        focusPolicy: Qt.NoFocus
        text: OperatorButton.screenLabels[OperatorButton.RollingStart]
        // `origin` (ActionOrigin), with the phone's session for a phone's press: a click on the
        // screen when not given.
        // A start while one runs changes nothing, here or on the unit: the controller keeps it
        // for the record and the notice.
        function doClick(resendToRemote, origin, phoneSession) {
            if (!Program.lightsController.doRollingStart(origin === undefined ? ActionOrigin.Screen : origin,
                                        phoneSession === undefined ? "" : phoneSession))
                return
            if (resendToRemote)
                buttonBlock.echoRequested("rollingStartButton", origin === undefined ? ActionOrigin.Screen : origin)
            buttonBlock.buttonState = buttonBlock.buttonState | 3
        }
        onClicked: doClick(true, ActionOrigin.Screen)
    }
}
