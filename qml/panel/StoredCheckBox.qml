import QtQuick 2.15
import QtQuick.Controls 2.15
import Qt.labs.settings 1.1

// A check box kept between runs under category/key, `defaultChecked` (unchecked unless said)
// while nothing is stored. Stored only once it changes, so that a box nobody touched adds
// nothing to the stored settings.
CheckBox {
    id: box
    focusPolicy: Qt.NoFocus

    required property string category
    required property string key
    property bool defaultChecked: false

    property bool loaded: false

    Settings {
        id: store
        category: box.category
    }

    Component.onCompleted: {
        var stored = store.value(key, defaultChecked)
        checked = stored === true || stored === "true"
        loaded = true
    }
    onCheckedChanged: if (loaded) store.setValue(key, checked)
}
