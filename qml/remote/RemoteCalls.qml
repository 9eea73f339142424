import QtQml 2.15
import Lumetra 1.0

// Runs the calls the peer may make. Which calls and arguments those are is the vocabulary's one
// table (Vocabulary): a call it parses runs the screen function of its name, or a button's
// doClick; anything else is refused with a warning and has no effect. Refusals are logged at most
// once a second, cut to 200 characters, so that a flood cannot fill the disk.
QtObject {
    id: remoteCalls

    // What the calls act on: the screen's functions and the four operator buttons.
    required property var screen
    required property var buttons

    // `origin`: ActionOrigin.Link, or UnitPushButton for the unit's push-button's echo.
    function run(callText, origin) {
        var text = String(callText)
        var call = Vocabulary.parse(text)
        if (call === null) {
            refuse(text)
            return
        }
        var args = call.arguments
        if (call.name === "doClick")
            buttons[args[0]].doClick(args[1], origin)
        else
            screen[call.name].apply(screen, args)
    }

    property double refusedLoggedAt: -1000
    property int refusedHeld: 0

    function refuse(text) {
        var now = Date.now()
        if (now - refusedLoggedAt < 1000) {
            ++refusedHeld
            return
        }
        var shown = text.length > 200 ? text.slice(0, 200) + "… (" + text.length + " characters)" : text
        console.warn("Refused remote call: " + JSON.stringify(shown)
                     + (refusedHeld > 0 ? " (" + refusedHeld + " more like it not logged)" : ""))
        refusedLoggedAt = now
        refusedHeld = 0
    }
}
