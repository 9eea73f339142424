import QtQuick 2.12
import QtTest 1.12

// Every label of the operator panel is whole in the window's width, and the panel scrolls where
// the window is too low for it.
ScreenTestCase {
    id: layoutCase
    name: "PanelLayout"

    // The visible items under item that reach past the screen's right edge.
    function overflowing(item) {
        var found = []
        for (var i = 0; i < item.children.length; ++i) {
            var child = item.children[i]
            if (!child.visible)
                continue
            // A positioner may be of no size while what it holds is not.
            var corner = child.mapToItem(screen, child.width, child.height)
            if (child.width > 0 && child.height > 0 && corner.x > screen.width + 0.5)
                found.push((child.objectName || child.text || String(child)) + " ends at "
                           + Math.round(corner.x) + "," + Math.round(corner.y))
            found = found.concat(overflowing(child))
        }
        return found
    }

    // The panel is whole in the width at both sizes, and where it is taller than the room below
    // the strip, it scrolls to its last line while the strip keeps its place.
    function test_panelFitsTheWindow_data() {
        return [{ tag: "800 × 600", height: 600, language: "ru" },
                { tag: "800 × 480", height: 480, language: "ru" },
                { tag: "800 × 600, English", height: 600, language: "en" },
                { tag: "800 × 480, English", height: 480, language: "en" }]
    }

    function cleanup() {
        testHelper.useLanguage("ru")
        layoutCase.height = 600
    }

    function test_panelFitsTheWindow(data) {
        testHelper.useLanguage(data.language)
        layoutCase.height = data.height
        waitForRendering(screen)
        compare(screen.width, 800)
        compare(screen.height, data.height)
        var panel = control("operatorPanel")
        var view = findChild(screen, "panelView")
        verify(panel.children.length > 0)
        compare(overflowing(panel).join("; "), "")
        compare(view.contentHeight, panel.height)
        view.contentY = Math.max(0, view.contentHeight - view.height)
        waitForRendering(screen)
        var last = panel.children[panel.children.length - 1]
        verify(last.mapToItem(screen, 0, last.height).y <= screen.height + 0.5, "the last box can be scrolled to")
        var strip = findChild(screen, "lumetraBlock")
        compare(strip.mapToItem(screen, 0, 0).y, 0)
    }

    // With the longest texts the feed can bring: a count that has run long, and a flag.
    function test_panelFitsWithAQuietFeed() {
        orbitsSource.setSourceConnected(false)
        orbitsSource.publish(runData(9999, "00:00:00", "10:00:00", "FINISH", "TIMETOGO"))
        orbitsSource.setHeartbeatAge(99999)
        compare(control("orbitsStatus").text, "отключен, нет данных 99999 с")
        waitForRendering(screen)
        compare(overflowing(control("operatorPanel")).join("; "), "")
    }
}
