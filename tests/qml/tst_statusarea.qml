import QtQuick 2.12
import QtTest 1.12
import Lumetra 1.0
import ScoreboardStyle 1.0

// The status area under the buttons: a row for each notice, none over another or over the
// panel, whole in the window's width, at both window sizes and in both languages.
ScreenTestCase {
    id: areaCase
    name: "StatusArea"

    function cleanup() {
        testHelper.useLanguage("ru")
        areaCase.height = 600
        testHelper.publishPhoneRemote(null)
    }

    function rect(item) {
        var p = item.mapToItem(screen, 0, 0)
        return { x: p.x, y: p.y, right: p.x + item.width, bottom: p.y + item.height }
    }

    function overlap(a, b) {
        return a.x < b.right && b.x < a.right && a.y < b.bottom && b.y < a.bottom
    }

    // Every notice at once: the hold, an ignored start, a phone's action, a start with no
    // unit, and the gantry's confirmation.
    function showAllNotices() {
        testHelper.publishPhoneRemote(phoneRemote)
        recordedAppSocket.setLumetraState({})
        lightsController.toggleYellow(ActionOrigin.Phone, "10.0.0.23")
        keyClick(Qt.Key_F4)
        keyClick(Qt.Key_F3)
        findChild(screen, "statusArea").confirmation = "Светофор не подтвердил: СТАРТ С ХОДА"
    }

    function test_rowsApart_data() {
        return [{ tag: "800 × 600", height: 600, language: "ru" },
                { tag: "800 × 480", height: 480, language: "ru" },
                { tag: "800 × 600, English", height: 600, language: "en" },
                { tag: "800 × 480, English", height: 480, language: "en" }]
    }

    function test_rowsApart(data) {
        testHelper.useLanguage(data.language)
        areaCase.height = data.height
        showAllNotices()
        var names = ["holdTime", "startIgnoredNotice", "phoneNotice", "noUnitNotice", "gantryConfirmation"]
        tryVerify(function () { return control("holdTime").visible }, 2000)
        waitForRendering(screen)
        var panel = rect(findChild(screen, "panelView"))
        var buttonRow = rect(buttons)
        var rows = []
        for (var i = 0; i < names.length; ++i) {
            var item = control(names[i])
            verify(item.visible, names[i] + " shown")
            verify(item.text !== "", names[i] + " says something")
            var r = rect(item)
            verify(item.height > 0 && item.width > 0, names[i])
            verify(r.right <= screen.width + 0.5, names[i] + " ends at " + r.right)
            verify(r.bottom <= screen.height, names[i] + " is on the screen")
            verify(!overlap(r, panel), names[i] + " lies over the panel")
            verify(!overlap(r, buttonRow), names[i] + " lies over the buttons")
            for (var j = 0; j < rows.length; ++j)
                verify(!overlap(r, rows[j].r), names[i] + " lies over " + rows[j].name)
            rows.push({ name: names[i], r: r })
        }
    }

    // A start pressed while one runs says so for a few seconds, in the warning colour.
    function test_ignoredStartSaysSo() {
        var notice = control("startIgnoredNotice")
        keyClick(Qt.Key_F3)
        verify(!notice.visible)
        keyClick(Qt.Key_F4)
        verify(notice.visible)
        compare(notice.text, "старт уже идёт")
        verify(Qt.colorEqual(notice.color, ScoreboardStyle.warningColor))
        // A reset ends what was ignored.
        keyClick(Qt.Key_F1)
        verify(!notice.visible)
    }

    // With no notice the panel has its place right under the strip.
    function test_panelInPlaceWithoutNotices() {
        compare(rect(findChild(screen, "panelView")).y, 64)
    }
}
