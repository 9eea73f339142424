import QtQuick 2.12
import QtTest 1.12
import Lumetra 1.0
import ScoreboardStyle 1.0

// What a hostile host on the LAN can make of the screen: remote texts and font sizes within the
// operator's own bounds, refusals logged briefly, no picture in answer to a call, every text
// from the network or the operator shown as plain text, and a status line that tells the
// operator about a second unit or a busy port.
ScreenTestCase {
    name: "LinkSafety"

    readonly property string letters: "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"

    function repeat(n) {
        return new Array(n + 1).join("x")
    }

    function test_bounds_data() {
        return [
            { tag: "font size 5", text: 'showSimpleText("a",false,5,true)', accepted: true },
            { tag: "font size 40", text: 'showSimpleText("a",false,40,true)', accepted: true },
            { tag: "font size 4", text: 'showSimpleText("a",false,4,true)', accepted: false },
            { tag: "font size 41", text: 'showSimpleText("a",false,41,true)', accepted: false },
            { tag: "font size 0", text: 'showSimpleText("a",false,0)', accepted: false },
            { tag: "font size 9999", text: 'showSimpleText("' + letters + '",false,9999,false)', accepted: false },
            { tag: "font size 40.5", text: 'showSimpleText("a",true,40.5,true)', accepted: false },
            { tag: "text of 1000", text: 'showSimpleText("' + repeat(1000) + '")', accepted: true },
            { tag: "text of 1001", text: 'showSimpleText("' + repeat(1001) + '")', accepted: false },
            { tag: "moving text of 1000", text: 'showMarqueeText("' + repeat(1000) + '")', accepted: true },
            { tag: "moving text of 1001", text: 'showMarqueeText("' + repeat(1001) + '")', accepted: false }
        ]
    }

    function test_bounds(data) {
        if (!data.accepted)
            ignoreWarning(new RegExp("^Refused remote call: "))
        recordedAppSocket.receive(data.text)
        compare(overlay.visible, data.accepted)
        compare(recordedAppSocket.commands.length, data.accepted ? 1 : 0)
        if (data.accepted)
            verify(overlay.simpleText.font.pixelSize <= 40)
    }

    // A flood of long refused calls logs one line a second, cut to 200 characters, and then
    // says how many were not logged. On a slow or emulated machine the flood may take longer than
    // a second: then one more line for each second it took; every call is logged or counted.
    function test_refusalsAreLoggedBriefly() {
        testHelper.collectWarnings()
        var started = Date.now()
        for (var i = 0; i < 50; ++i)
            recordedAppSocket.receive("Qt.quit();" + repeat(65000))
        var seconds = Math.floor((Date.now() - started) / 1000)
        var first = testHelper.collectedWarnings()
        verify(first.length >= 1 && first.length <= 1 + seconds, first.length + " lines in " + seconds + " s")
        var counted = 0
        for (var j = 0; j < first.length; ++j) {
            verify(first[j].indexOf("Refused remote call: \"Qt.quit();xxx") >= 0, first[j])
            verify(first[j].length < 300, first[j].length)
            counted += notLogged(first[j])
        }
        wait(1100) // the next second
        testHelper.collectWarnings()
        recordedAppSocket.receive("Qt.quit()")
        var next = testHelper.collectedWarnings()
        compare(next.length, 1)
        var missing = notLogged(next[0])
        compare(first.length + counted + missing, 50)
    }

    // The count in "(N more like it not logged)", 0 without it.
    function notLogged(line) {
        var m = /\((\d+) more like it not logged\)/.exec(line)
        return m ? parseInt(m[1]) : 0
    }

    // A call from the link never answers with a picture: a forged simple peer cannot turn a
    // short datagram into a frame for somebody else. The operator's own text still goes.
    function test_remoteCallSendsNoPicture() {
        recordedAppSocket.setLumetraState({ connected: true, ipAddress: "127.0.0.1", type: "SIMPLE" })
        recordedAppSocket.receive('showSimpleText("Hi",false,30,false)')
        compare(overlay.simpleText.text, "Hi")
        screen.showSimpleText("Ho", false, 30, false)
        tryCompare(recordedAppSocket, "imageCount", 1)
        wait(100)
        compare(recordedAppSocket.imageCount, 1)
        compare(recordedAppSocket.commands, [])
    }

    function test_statusLine_data() {
        return [
            { tag: "never heard: in the warning colour", state: {}, busy: 0, text: "Статус: отключен", warning: true },
            { tag: "connected", state: { connected: true, ipAddress: "10.0.0.2", type: "", otherAddress: "" },
              busy: 0, text: "Статус: подключен: 10.0.0.2", warning: false },
            { tag: "connected, from an older link", state: { connected: true, ipAddress: "10.0.0.2", type: "" },
              busy: 0, text: "Статус: подключен: 10.0.0.2", warning: false },
            { tag: "second announcer", state: { connected: true, ipAddress: "10.0.0.2", type: "",
                                                otherAddress: "10.0.0.3" },
              busy: 0, text: "Статус: подключен (10.0.0.2); другой: 10.0.0.3", warning: true },
            { tag: "lost", state: { connected: false, ipAddress: "10.0.0.2", type: "", otherAddress: "10.0.0.3" },
              busy: 0, text: "Статус: отключен", warning: false },
            { tag: "busy port", state: {}, busy: 4309, text: "Статус: порт 4309 занят", warning: true },
            { tag: "no key, never heard", state: {}, busy: 0, keyless: true,
              text: "Статус: отключен, без ключа", warning: true },
            { tag: "no key, connected", state: { connected: true, ipAddress: "10.0.0.2", type: "", otherAddress: "" },
              busy: 0, keyless: true, text: "Статус: подключен: 10.0.0.2, без ключа", warning: false },
            { tag: "no key, second announcer", state: { connected: true, ipAddress: "10.0.0.2", type: "",
                                                         otherAddress: "10.0.0.3" },
              busy: 0, keyless: true, text: "Статус: подключен (10.0.0.2); другой: 10.0.0.3, без ключа", warning: true },
            { tag: "gone", state: { connected: false, ipAddress: "10.0.0.2", type: "", otherAddress: "" },
              heardAgoMs: 12000, busy: 0, text: "Статус: отключен (10.0.0.2 слышен 12 с назад)", warning: true },
            { tag: "gone, no key", state: { connected: false, ipAddress: "10.0.0.2", type: "", otherAddress: "" },
              heardAgoMs: 3000, busy: 0, keyless: true,
              text: "Статус: отключен (10.0.0.2 слышен 3 с назад), без ключа", warning: true },
            { tag: "connected again", state: { connected: true, ipAddress: "10.0.0.2", type: "", otherAddress: "" },
              heardAgoMs: 0, busy: 0, text: "Статус: подключен: 10.0.0.2", warning: false },
            { tag: "a panel", state: { connected: true, ipAddress: "10.0.0.2", type: "", otherAddress: "", role: "panel" },
              busy: 0, text: "Статус: подключен: 10.0.0.2, роль: табло", warning: false },
            { tag: "a gantry, no key", state: { connected: true, ipAddress: "10.0.0.2", type: "", otherAddress: "",
                                                role: "gantry" },
              busy: 0, keyless: true, text: "Статус: подключен: 10.0.0.2, роль: старт, без ключа", warning: false },
            { tag: "a panel and a second announcer", state: { connected: true, ipAddress: "10.0.0.2", type: "",
                                                              otherAddress: "10.0.0.3", role: "panel" },
              busy: 0, text: "Статус: подключен (10.0.0.2, роль: табло); другой: 10.0.0.3", warning: true },
            { tag: "a panel gone", state: { connected: false, ipAddress: "10.0.0.2", type: "", otherAddress: "",
                                            role: "panel" },
              heardAgoMs: 5000, busy: 0, text: "Статус: отключен (10.0.0.2 слышен 5 с назад), роль: табло", warning: true }
        ]
    }

    function test_statusLine(data) {
        recordedAppSocket.setKeyed(data.keyless !== true)
        var state = data.state
        if (data.heardAgoMs !== undefined)
            state.heardAt = Date.now() - data.heardAgoMs
        recordedAppSocket.setLumetraState(state)
        recordedAppSocket.setBusyPort(data.busy)
        var status = control("peerStatus")
        var text = status.text
        var warning = String(status.color) === String(ScoreboardStyle.warningColor)
        recordedAppSocket.setKeyed(true)
        compare(text, data.text)
        compare(warning, data.warning)
    }

    // What the link says of the keys is said under the status, in the warning colour, in the
    // operator's language; a keyless link never shows a keyed unit as connected, since such a
    // unit never becomes the peer.
    function test_keyStateLine_data() {
        return [
            { tag: "nothing wrong", keyState: undefined, ru: "", en: "" },
            { tag: "keys differ", keyState: "mismatch", ru: "ключ не совпадает", en: "the key does not match" },
            { tag: "keyed unit, no key here", keyState: "peerKeyed", ru: "светофор с ключом, здесь ключа нет",
              en: "the start lights have a key, this program has none" },
            { tag: "keyless unit, a key here", keyState: "peerKeyless", ru: "светофор без ключа, здесь ключ есть",
              en: "the start lights have no key, this program has one" },
            { tag: "malformed key", keyState: "malformed", ru: "ключ неверный", en: "the key is malformed" }
        ]
    }

    function test_keyStateLine(data) {
        var state = { connected: false, ipAddress: "" }
        if (data.keyState !== undefined)
            state.keyState = data.keyState
        recordedAppSocket.setLumetraState(state)
        var line = control("keyStatus")
        var shown = [line.visible, line.text, String(line.color)]
        testHelper.useLanguage("en")
        var english = line.text
        testHelper.useLanguage("ru")
        recordedAppSocket.setLumetraState({})
        compare(shown[0], data.ru !== "")
        compare(shown[1], data.ru)
        if (data.ru !== "")
            compare(shown[2], String(ScoreboardStyle.warningColor))
        compare(english, data.en)
    }

    // The unit's own screen says when its port is taken.
    // The time since a gone unit was last heard goes on counting.
    function test_goneUnitCounts() {
        recordedAppSocket.setLumetraState({ connected: false, ipAddress: "10.0.0.2", type: "", otherAddress: "",
                                            heardAt: Date.now() - 10000 })
        var status = control("peerStatus")
        compare(status.text, "Статус: отключен (10.0.0.2 слышен 10 с назад)")
        tryCompare(status, "text", "Статус: отключен (10.0.0.2 слышен 11 с назад)", 3000)
        recordedAppSocket.setLumetraState({})
    }

    // A start with no unit connected, or only a panel, runs here, and the screen says that the
    // gantry stays dark; with a gantry it says nothing.
    function test_startWithoutUnit_data() {
        return [
            { tag: "standing start, no unit", state: {}, key: Qt.Key_F3, shown: true },
            { tag: "rolling start, unit gone", state: { connected: false, ipAddress: "10.0.0.2", heardAt: 0 },
              key: Qt.Key_F4, shown: true },
            { tag: "reset, no unit", state: {}, key: Qt.Key_F1, shown: false },
            { tag: "standing start, unit connected", state: { connected: true, ipAddress: "10.0.0.2", type: "" },
              key: Qt.Key_F3, shown: false },
            { tag: "standing start, only a panel connected",
              state: { connected: true, ipAddress: "10.0.0.2", type: "", role: "panel" }, key: Qt.Key_F3, shown: true }
        ]
    }

    function test_startWithoutUnit(data) {
        recordedAppSocket.setLumetraState(data.state)
        var notice = control("noUnitNotice")
        verify(!notice.visible)
        keyClick(data.key)
        compare(notice.visible, data.shown)
        if (data.key === Qt.Key_F4)
            compare(reds(), 4) // the start ran all the same
        if (!data.shown)
            return
        compare(notice.text, "Светофор не подключен: старт только на этом экране")
        compare(String(notice.color), String(ScoreboardStyle.warningColor))
        // A unit that connects takes the notice away.
        recordedAppSocket.setLumetraState({ connected: true, ipAddress: "10.0.0.2", type: "" })
        verify(!notice.visible)
    }

    // A unit that has just become the peer is sent what the strip shows: the lamps, then the
    // text (or that there is none: while the lamps own the strip its text waits); at most once a
    // second, with a link key or without (the link bounds what goes out without one).
    function test_resyncSendsTheStrip_data() {
        return [
            { tag: "dark and a text", key: Qt.Key_F1, text: "12:00", keyed: true,
              lamps: "FUNC:showLamps()\tfalse\tfalse\tfalse\tfalse\tfalse" },
            { tag: "reds, their text waiting", key: Qt.Key_F4, text: "12:00", keyed: true, waiting: true,
              lamps: "FUNC:showLamps()\ttrue\ttrue\ttrue\ttrue\tfalse" },
            { tag: "dark and no text", key: Qt.Key_F1, text: "", keyed: true,
              lamps: "FUNC:showLamps()\tfalse\tfalse\tfalse\tfalse\tfalse" },
            { tag: "without a key", key: Qt.Key_F1, text: "12:00", keyed: false,
              lamps: "FUNC:showLamps()\tfalse\tfalse\tfalse\tfalse\tfalse" }
        ]
    }

    function test_resyncSendsTheStrip(data) {
        recordedAppSocket.setLumetraState({ connected: true, ipAddress: "127.0.0.1", type: "" })
        keyClick(data.key)
        if (data.text !== "")
            screen.showSimpleText(data.text, false, 30, true)
        recordedAppSocket.clear()
        recordedAppSocket.setKeyed(data.keyed)
        for (var i = 0; i < 3; ++i)
            recordedAppSocket.join()
        var expected = [data.lamps, data.text !== "" && !data.waiting ? simpleText(data.text, false, 30, true)
                                                                      : hideText.replace("false", "true")]
        tryCompare(recordedAppSocket, "commands", expected)
        wait(50)
        compare(recordedAppSocket.commands, expected)
        recordedAppSocket.setKeyed(true)
    }

    // A simple unit that has just become the peer is sent what it can show: the strip's picture
    // of a text it cannot draw, and no moving text (the screen never sends it one).
    function test_resyncSimpleUnit_data() {
        return [
            { tag: "moving text", act: function () { screen.showMarqueeText("Привет") },
              commands: [hideText.replace("false", "true")], images: 0 },
            { tag: "text as a picture", act: function () { screen.showSimpleText("FINISH", false, 30, false) },
              commands: [], images: 1 },
            { tag: "time as text", act: function () { screen.showSimpleText("12:00", false, 30, true) },
              commands: [simpleText("12:00", false, 30, true)], images: 0 }
        ]
    }

    function test_resyncSimpleUnit(data) {
        recordedAppSocket.setLumetraState({ connected: true, ipAddress: "127.0.0.1", type: "SIMPLE" })
        keyClick(Qt.Key_F1)
        data.act()
        tryCompare(recordedAppSocket, "imageCount", data.images)
        recordedAppSocket.clear()
        recordedAppSocket.join()
        var lamps = "FUNC:showLamps()\tfalse\tfalse\tfalse\tfalse\tfalse"
        tryCompare(recordedAppSocket, "commands", [lamps].concat(data.commands))
        tryCompare(recordedAppSocket, "imageCount", data.images)
        compare(recordedAppSocket.commands, [lamps].concat(data.commands))
    }

    // What the unit does with the operator's lamps: lights what they show and sends nothing
    // back; while they are lit its strip is theirs, and its text waits.
    function test_showLamps_data() {
        return [
            { tag: "four reds", call: "showLamps(true,true,true,true,false)", reds: 4, yellow: false, held: true },
            { tag: "dark", call: "showLamps(false,false,false,false,false)", reds: 0, yellow: false, held: false },
            { tag: "yellow blinking", call: "showLamps(false,false,false,false,true)", reds: 0, yellow: true,
              held: true },
            { tag: "a start under way", call: "showLamps(true,true,false,false,false)", reds: 0, yellow: false,
              held: true }
        ]
    }

    function test_showLamps(data) {
        testHelper.publishAppSocket(null)
        testHelper.publishControlSocket(recordedControlSocket)
        restartScreen()
        screen.showSimpleText("FINISH", false, 30, false)
        recordedControlSocket.clear()
        recordedControlSocket.receive(data.call)
        compare(reds(), data.reds) // a standing start begins from dark
        compare(lightsController.state.yellowActive, data.yellow)
        compare(overlay.simpleText.visible, !data.held)
        compare(recordedControlSocket.commands, [])
        if (data.tag === "a start under way")
            tryVerify(function () { return reds() >= 1 }, 3000)
    }

    function test_unitBusyPort() {
        testHelper.publishAppSocket(null)
        testHelper.publishControlSocket(recordedControlSocket)
        recordedControlSocket.setBusyPort(2309)
        restartScreen()
        compare(control("peerStatus").text, "Статус: порт 2309 занят")
    }

    readonly property string markup: "<img src='x.png'><b>bold</b>"

    function test_plainText_data() {
        return [
            { tag: "remote text", item: "simpleText",
              act: function () { recordedAppSocket.receive('showSimpleText("' + markup + '")') } },
            { tag: "remote moving text", item: "marqueeText",
              act: function () { recordedAppSocket.receive('showMarqueeText("' + markup + '")') } },
            { tag: "operator's text", item: "simpleText",
              act: function () {
                  control("staticText").text = markup
                  control("showStaticText").clicked()
              } },
            { tag: "time to go on the strip", item: "simpleText",
              act: function () { orbitsSource.publish(runData(9999, markup, "00:01:00", "GREEN", "TIMETOGO")) } },
            { tag: "elapsed time in the panel", item: "elapsedTimeStatus",
              act: function () { orbitsSource.publish(runData(9999, "00:04:00", markup, "GREEN", "TIMETOGO")) } },
            { tag: "time to go in the panel", item: "remainingTimeStatus",
              act: function () { orbitsSource.publish(runData(9999, markup, "00:01:00", "GREEN", "TIMETOGO")) } },
            { tag: "laps to go in the panel", item: "remainingLapsStatus",
              act: function () { orbitsSource.publish(runData(markup, "00:01:00", "00:04:00", "GREEN", "LAPS")) } },
            { tag: "flag in the panel", item: "flagStatus",
              act: function () { orbitsSource.publish(runData(9999, "00:01:00", "00:04:00", markup, "TIMETOGO")) } },
            { tag: "peer address", item: "peerStatus",
              act: function () { recordedAppSocket.setLumetraState({ connected: true, ipAddress: markup }) } }
        ]
    }

    function test_plainText(data) {
        data.act()
        var item = data.item === "simpleText" ? overlay.simpleText
                 : data.item === "marqueeText" ? overlay.marqueeText : control(data.item)
        verify(item.text.indexOf(markup) >= 0, item.text)
        compare(item.textFormat, Text.PlainText)
    }
}
