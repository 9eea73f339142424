import QtQuick 2.15
import QtQuick.Window 2.15
import Lumetra 1.0
import "qrc:/"

// The operator's window, driving a unit of the simple kind one step at a time, each once the
// gantry has confirmed the last: a static text (a picture for such a unit), then a moving text
// (the unit is to show the lamps), then the moving text sent to the unit itself as an operator
// program that knows no better would, with a new brightness behind it. Each step is logged.
Window {
    width: 800
    height: 600
    visible: true

    property int step: 0

    MainRectangle {
        id: screen
    }

    function next() {
        step += 1
        if (step === 1) {
            screen.showSimpleText("HELLO", false, 30, false)
            console.log("e2e: static text shown")
        } else if (step === 2) {
            screen.showMarqueeText("Добро пожаловать")
            console.log("e2e: moving text shown")
        } else if (step === 3) {
            screen.mirror("showMarqueeText", ["Добро пожаловать"])
            Program.strip.setBrightness(9)
            console.log("e2e: moving text sent to the unit")
        } else if (step === 4) {
            console.log("e2e: confirmed after the moving text")
        }
    }

    Connections {
        target: Program.gantry
        function onConfirmed(afterMs) {
            if (step > 0 && step < 4)
                next()
        }
    }

    Timer {
        interval: 200
        repeat: true
        running: true
        onTriggered: {
            if (!Program.appSocket || Program.appSocket.lumetraState.type !== "SIMPLE"
                    || Program.gantry.text !== "Табло подтверждает")
                return
            running = false
            next()
        }
    }
}
