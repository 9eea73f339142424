import QtQuick 2.15
import QtQuick.Window 2.15
import Lumetra 1.0

// The operator's keys act whatever has the focus, a text field included: there they type
// nothing. Held down, a key acts once (the filter tells a held key's repeats from presses). No
// other key changes what the strip shows. Escape in a control of the panel cancels what is
// being edited there (the field shows the value in use again) and leaves it, for `home`; it
// does nothing else there.
OperatorKeyFilter {
    id: keys

    required property Item panel
    required property Item home

    window: home.Window.window

    // Whether the keyboard is with a control of the operator panel (a field being edited, the
    // spin box, the slider).
    function panelHasFocus() {
        for (var item = home.Window.activeFocusItem; item; item = item.parent) {
            if (item === panel)
                return true
        }
        return false
    }

    // The control being edited, or the control it belongs to, puts back its value in use.
    function cancelEdit() {
        for (var item = home.Window.activeFocusItem; item && item !== panel; item = item.parent) {
            if (typeof item.cancelEdit === "function") {
                item.cancelEdit()
                return
            }
        }
    }

    signal operatorKeyPressed(int key)

    onOperatorKey: {
        if (key === Qt.Key_Escape && panelHasFocus()) {
            cancelEdit()
            home.forceActiveFocus()
        } else {
            operatorKeyPressed(key)
        }
    }
}
