import QtQuick 2.15
import Lumetra 1.0
import "overlay"

// The strip as the program's model of it says: the lamps, and over them its text.
FocusScope {
    width: lamps.width
    height: lamps.height

    required property StripModel strip
    // Meanwhile the strip's picture is not grabbed for the unit.
    property alias picturesHeld: overlay.picturesHeld
    readonly property alias overlay: overlay

    Lumetra {
        id: lamps
        objectName: "lumetraBlock"
        focus: true
        lightsState: strip.lamps
    }

    TextOverlay {
        id: overlay
        objectName: "scrollingText"
        anchors.fill: lamps
        strip: parent.strip
    }
}
