import QtQuick 2.12
import QtTest 1.12

// Every label of the operator panel is whole in the 800 × 600 window.
ScreenTestCase {
    name: "PanelLayout"

    // The visible items under item that reach past the screen's right or bottom edge.
    function overflowing(item) {
        var found = []
        for (var i = 0; i < item.children.length; ++i) {
            var child = item.children[i]
            if (!child.visible)
                continue
            // A positioner may be of no size while what it holds is not.
            var corner = child.mapToItem(screen, child.width, child.height)
            if (child.width > 0 && child.height > 0
                    && (corner.x > screen.width + 0.5 || corner.y > screen.height + 0.5))
                found.push((child.objectName || child.text || String(child)) + " ends at "
                           + Math.round(corner.x) + "," + Math.round(corner.y))
            found = found.concat(overflowing(child))
        }
        return found
    }

    function test_panelFitsTheWindow() {
        compare(screen.width, 800)
        compare(screen.height, 600)
        var panel = control("operatorPanel")
        verify(panel.children.length > 0)
        compare(overflowing(panel).join("; "), "")
    }

    // With the longest texts the feed can bring: a count that has run long, and a flag.
    function test_panelFitsWithAQuietFeed() {
        orbitsSource.setSourceConnected(false)
        orbitsSource.publish(runData(9999, "00:00:00", "10:00:00", "FINISH", "TIMETOGO"))
        orbitsSource.setHeartbeatAge(99999)
        compare(control("orbitsStatus").text, "отключен, нет данных 99999 с")
        compare(overflowing(control("operatorPanel")).join("; "), "")
    }
}
