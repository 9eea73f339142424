import QtQuick 2.15
import QtQuick.Window 2.15
import QtQml.Models 2.15

// The operator's keys act whatever has the focus, a text field included: there they type
// nothing. Held down, a key acts once. No other key changes what the strip shows. Escape
// leaves a field of the panel being edited (for `home`) and does nothing else there.
Instantiator {
    id: keys

    required property Item panel
    required property Item home

    signal operatorKey(int key)

    // Whether the keyboard is with a control of the operator panel (a field being edited, the
    // spin box, the slider).
    function panelHasFocus() {
        for (var item = home.Window.activeFocusItem; item; item = item.parent) {
            if (item === panel)
                return true
        }
        return false
    }

    function escapePressed() {
        if (panelHasFocus())
            home.forceActiveFocus()
        else
            operatorKey(Qt.Key_Escape)
    }

    model: [{ sequence: "Esc", key: Qt.Key_Escape }, { sequence: "F1", key: Qt.Key_F1 },
            { sequence: "F2", key: Qt.Key_F2 }, { sequence: "F3", key: Qt.Key_F3 },
            { sequence: "F4", key: Qt.Key_F4 }, { sequence: "F5", key: Qt.Key_F5 },
            { sequence: "F6", key: Qt.Key_F6 }]
    delegate: Shortcut {
        sequence: modelData.sequence
        autoRepeat: false
        context: Qt.WindowShortcut
        onActivated: modelData.key === Qt.Key_Escape ? keys.escapePressed() : keys.operatorKey(modelData.key)
    }
}
