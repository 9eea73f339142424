import QtQml 2.15

// The calls the peer may make, one row each, written as the peer writes them: TEXT is a text in
// double quotes, taken as it stands between them, of at most 1,000 characters; SIZE is a font
// size the operator could choose himself (5 to 40); what is in [ ] may be left out. Anything
// else is refused with a warning and has no effect. Refusals are logged at most once a second,
// cut to 200 characters, so that a flood cannot fill the disk.
QtObject {
    id: remoteCalls

    // What the calls act on: the screen's functions and the four operator buttons.
    required property var screen
    required property var buttons

    readonly property var vocabulary: [
        row("switchToOrbits()", function () { screen.switchToOrbits() }),
        row("switchOffOrbits()", function () { screen.switchOffOrbits() }),
        row("hideAllAnimations([BOOL])", function (keepOrbits) { screen.hideAllAnimations(keepOrbits) }),
        row("showMarqueeText(TEXT)", function (text) { screen.showMarqueeText(text) }),
        row("showSimpleText(TEXT[,BOOL[,SIZE[,BOOL]]])",
            function (text, keepOrbits, fontSize, digitsOnly) {
                screen.showSimpleText(text, keepOrbits, fontSize, digitsOnly)
            }),
        row("controlButtons.BUTTON.doClick(BOOL)", function (button, echo) { buttons[button].doClick(echo) })
    ]

    // A row's pattern and the values of its arguments; an argument left out stays undefined.
    function row(call, action) {
        var argument = {
            TEXT: { pattern: '"([\\s\\S]*)"', value: String,
                    valid: function (s) { return s.length <= 1000 } },
            BOOL: { pattern: "(true|false)", value: function (s) { return s === "true" } },
            SIZE: { pattern: "(\\d{1,4}(?:\\.\\d+)?)", value: Number,
                    valid: function (s) { return Number(s) >= 5 && Number(s) <= 40 } },
            BUTTON: { pattern: "(resetButton|yellowSignalButton|standingStartButton|rollingStartButton)",
                      value: String }
        }
        var names = /TEXT|BOOL|SIZE|BUTTON/g
        var source = call.replace(/[.()]/g, "\\$&").replace(/\[/g, "(?:").replace(/\]/g, ")?")
                         .replace(names, function (name) { return argument[name].pattern })
        return {
            pattern: new RegExp("^" + source + "$"),
            values: (call.match(names) || []).map(function (name) { return argument[name].value }),
            checks: (call.match(names) || []).map(function (name) { return argument[name].valid }),
            action: action
        }
    }

    function run(callText) {
        var text = String(callText)
        for (var i = 0; i < vocabulary.length; ++i) {
            var match = vocabulary[i].pattern.exec(text)
            if (!match)
                continue
            var checks = vocabulary[i].checks
            var inBounds = checks.every(function (valid, k) {
                return !valid || match[k + 1] === undefined || valid(match[k + 1])
            })
            if (!inBounds)
                break
            var args = vocabulary[i].values.map(function (value, k) {
                return match[k + 1] === undefined ? undefined : value(match[k + 1])
            })
            vocabulary[i].action.apply(null, args)
            return
        }
        refuse(text)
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
