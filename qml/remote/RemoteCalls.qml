import QtQml 2.15

// The calls the peer may make, one row each, written as the peer writes them: TEXT is a text in
// double quotes, taken as it stands between them; what is in [ ] may be left out. Anything
// else is refused with a warning and has no effect.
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
        row("showSimpleText(TEXT[,BOOL[,NUMBER[,BOOL]]])",
            function (text, keepOrbits, fontSize, digitsOnly) {
                screen.showSimpleText(text, keepOrbits, fontSize, digitsOnly)
            }),
        row("controlButtons.BUTTON.doClick(BOOL)", function (button, echo) { buttons[button].doClick(echo) })
    ]

    // A row's pattern and the values of its arguments; an argument left out stays undefined.
    function row(call, action) {
        var argument = {
            TEXT: { pattern: '"([\\s\\S]*)"', value: String },
            BOOL: { pattern: "(true|false)", value: function (s) { return s === "true" } },
            NUMBER: { pattern: "(\\d{1,4}(?:\\.\\d+)?)", value: Number },
            BUTTON: { pattern: "(resetButton|yellowSignalButton|standingStartButton|rollingStartButton)",
                      value: String }
        }
        var names = /TEXT|BOOL|NUMBER|BUTTON/g
        var source = call.replace(/[.()]/g, "\\$&").replace(/\[/g, "(?:").replace(/\]/g, ")?")
                         .replace(names, function (name) { return argument[name].pattern })
        return {
            pattern: new RegExp("^" + source + "$"),
            values: (call.match(names) || []).map(function (name) { return argument[name].value }),
            action: action
        }
    }

    function run(callText) {
        var text = String(callText)
        for (var i = 0; i < vocabulary.length; ++i) {
            var match = vocabulary[i].pattern.exec(text)
            if (!match)
                continue
            var args = vocabulary[i].values.map(function (value, k) {
                return match[k + 1] === undefined ? undefined : value(match[k + 1])
            })
            vocabulary[i].action.apply(null, args)
            return
        }
        console.warn("Refused remote call: " + JSON.stringify(text))
    }
}
