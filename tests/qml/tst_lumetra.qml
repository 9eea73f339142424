import QtQuick 2.12
import QtTest 1.12

// The lamp strip drawn from a lights state, as the controller would give it.
TestCase {
    id: testCase
    name: "Lumetra"
    when: windowShown
    width: 200
    height: 60

    Component {
        id: stripComponent
        Loader { source: "qrc:/Lumetra.qml" }
    }

    function grab(item) {
        var pixels = null
        item.grabToImage(function (result) {
            var centres = [16, 48, 80, 112, 144]
            pixels = centres.map(function (x) {
                return testHelper.pixel(result.image, x, 20).toString()
            })
            pixels.push(testHelper.pixel(result.image, 1, 1).toString())
        })
        tryVerify(function () { return pixels !== null }, 3000)
        return pixels
    }

    function test_lampColours_data() {
        var black = "#000000", red = "#ff0000", orange = "#ffa500"
        return [
            { tag: "all false", state: { yellowLight: false, red0Light: false, red1Light: false,
                                         red2Light: false, red3Light: false, yellowActive: true },
              expected: [black, black, black, black, black] },
            { tag: "keys missing", state: {}, expected: [black, black, black, black, black] },
            { tag: "red0 and yellow", state: { red0Light: true, yellowLight: true },
              expected: [red, black, black, black, orange] },
            { tag: "all reds", state: { red0Light: true, red1Light: true, red2Light: true,
                                        red3Light: true, yellowLight: false },
              expected: [red, red, red, red, black] },
            { tag: "red2 only", state: { red2Light: true }, expected: [black, black, red, black, black] }
        ]
    }

    function test_lampColours(data) {
        var strip = createTemporaryObject(stripComponent, testCase)
        tryCompare(strip, "status", Loader.Ready)
        strip.item.lightsState = data.state
        compare(strip.item.width, 160)
        compare(strip.item.height, 40)
        var pixels = grab(strip.item)
        compare(pixels.slice(0, 5), data.expected)
        compare(pixels[5], "#000000", "background between the lamps is black")
    }

    function test_followsStateChanges() {
        var strip = createTemporaryObject(stripComponent, testCase)
        tryCompare(strip, "status", Loader.Ready)
        compare(grab(strip.item)[3], "#000000")
        strip.item.lightsState = { red3Light: true }
        compare(grab(strip.item)[3], "#ff0000")
    }
}
