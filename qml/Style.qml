pragma Singleton
import QtQuick 2.0

Item {
    // Status texts the operator must not miss, readable on the panel's light background.
    readonly property color warningColor: "#c0392b"

    property FontLoader appFont: FontLoader {
        source: "qrc:/Fonts/Roboto-Regular.ttf"
    }
}
