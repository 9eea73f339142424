import QtQuick 2.15
import QtQuick.Window 2.15
import Lumetra 1.0
import "qrc:/"

// The operator's window, where the operator shows the static text "HELLO" at size 30 (as the
// "Вывести" button does) once a panel unit is connected.
Window {
    width: 800
    height: 600
    visible: true

    MainRectangle {
        id: screen
    }

    Timer {
        interval: 200
        repeat: true
        running: true
        onTriggered: {
            if (!Program.appSocket || Program.appSocket.lumetraState.role !== "panel"
                    || Program.appSocket.lumetraState.connected !== true)
                return
            running = false
            screen.operatorStatic("HELLO", 30)
        }
    }
}
