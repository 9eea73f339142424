import QtQml 2.15
import Lumetra 1.0

// Runs the calls the peer may make. Which calls and arguments those are is the vocabulary's one
// table (Vocabulary): a call it parses runs the screen function of its name, or a button's
// doClick; anything else is refused with a warning and has no effect (RefusalLog: at most
// once a second, cut to 200 characters, so that a flood cannot fill the disk).
QtObject {
    id: remoteCalls

    // What the calls act on: the screen's functions and the four operator buttons.
    required property var screen
    required property var buttons
    // The links whose peers' calls run, through the screen's eval_wrapper.
    property LinkFacade appSocket: null
    property LinkFacade controlLink: null

    readonly property Connections appCalls: Connections {
        target: remoteCalls.appSocket
        function onRunQmlFunc(func, pushButton) { remoteCalls.screen.eval_wrapper(func, pushButton) }
    }
    readonly property Connections controlCalls: Connections {
        target: remoteCalls.controlLink
        function onRunQmlFunc(func, pushButton) { remoteCalls.screen.eval_wrapper(func, pushButton) }
    }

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
        else if (typeof screen[call.name] === "function")
            screen[call.name].apply(screen, args)
        else
            refuse(text) // a row this end's link takes itself (resync, report), sent the wrong way
    }

    readonly property RefusalLog refusals: RefusalLog {}

    function refuse(text) {
        refusals.refuse(text)
    }
}
