import QtQuick 2.0
import QtQuick.Controls 2.12

// The four operator buttons. Keys, push-buttons and remote calls all come through doClick, so
// every route runs the same code. hideAllAnimations belongs to the screen that holds the block.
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

    function sendToPeers(text) {
        if (typeof appSocket !== "undefined")
            appSocket.sendCommand(text)
        if (typeof controlSocket !== "undefined")
            controlSocket.sendCommand(text)
    }

    Button {
        id: resetButton
        text: "СБРОС"
        function doClick(resendToRemote) {
            hideAllAnimations()
            lightsController.resetReds()
            if (resendToRemote)
                buttonBlock.sendToPeers("FUNC:controlButtons.resetButton.doClick(false)")
            buttonBlock.buttonState = buttonBlock.buttonState & 128
            buttonBlock.resetClickedTime = Date.now()
        }
        onClicked: doClick(true)
    }
    Button {
        id: yellowSignalButton
        text: "СИГНАЛ"
        function doClick(resendToRemote) {
            hideAllAnimations()
            lightsController.toggleYellow()
            if (resendToRemote)
                buttonBlock.sendToPeers("FUNC:controlButtons.yellowSignalButton.doClick(false)")
            if (lightsController.state.yellowActive)
                buttonBlock.buttonState = buttonBlock.buttonState | 128
            else
                buttonBlock.buttonState = buttonBlock.buttonState & 127
        }
        onClicked: doClick(true)
    }
    Button {
        id: standingStartButton
        text: "СТАРТ<br>С МЕСТА"
        function doClick(resendToRemote) {
            hideAllAnimations()
            lightsController.doStandingStart()
            if (resendToRemote)
                buttonBlock.sendToPeers("FUNC:controlButtons.standingStartButton.doClick(false)")
            buttonBlock.buttonState = buttonBlock.buttonState | 2
        }
        onClicked: doClick(true)
    }
    Button {
        id: rollingStartButton
        text: "СТАРТ<br>С ХОДА"
        function doClick(resendToRemote) {
            hideAllAnimations()
            lightsController.doRollingStart()
            if (resendToRemote)
                buttonBlock.sendToPeers("FUNC:controlButtons.rollingStartButton.doClick(false)")
            buttonBlock.buttonState = buttonBlock.buttonState | 3
        }
        onClicked: doClick(true)
    }
}
