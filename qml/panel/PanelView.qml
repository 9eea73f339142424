import QtQuick 2.15
import QtQuick.Controls 2.15

// The operator panel's place below the strip: on a small screen (800 × 480) the panel scrolls,
// and the strip keeps its place. The panel is its content.
Flickable {
    id: panelView
    objectName: "panelView"
    contentWidth: width
    boundsBehavior: Flickable.StopAtBounds
    // Where the panel fits, clicks and drags are the controls' alone.
    interactive: contentHeight > height
    clip: true
    ScrollBar.vertical: ScrollBar {
        policy: panelView.contentHeight > panelView.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
    }
}
