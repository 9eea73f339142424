import QtQuick 2.15
import QtQuick.Controls 2.15
import Lumetra 1.0

// The operator panel below the strip: one group box for each thing the operator sets.
Column {
    id: panel

    required property var runData
    required property bool feedConnected
    required property int secondsSinceHeartbeat
    required property bool feedStale
    required property string feedDownReason
    required property var peerState
    required property int busyPort
    required property bool simplePeer
    required property RaceRecord record
    required property real shownStaticSize
    required property string shownStaticText

    readonly property string timingSelection: timingBox.selection
    readonly property bool lastLapPhrase: timingBox.lastLapPhrase
    readonly property bool lastLapPhraseTimed: timingBox.lastLapPhraseTimed
    readonly property bool blankWhenStale: timingBox.blankWhenStale
    readonly property string displayMode: manualBox.displayMode
    readonly property int manualLaps: manualBox.laps
    property alias countdownText: manualBox.countdownText
    // The running countdown's time, for its field.
    function showCountdown(text) {
        manualBox.showCountdown(text)
    }
    readonly property alias staticText: textBox.staticText
    readonly property alias staticTextSize: textBox.staticTextSize
    readonly property alias marqueeText: textBox.marqueeText

    signal addressChosen(string address)
    signal brightnessChosen(int level)
    signal timingChosen()
    signal timingOff()
    signal staticTextRequested(string text, int size)
    signal marqueeTextRequested(string text)
    signal countdownStartRequested(string text)
    signal countdownStopRequested()

    function turnTimingOff() {
        timingBox.turnOff()
    }

    function endManualOutput() {
        manualBox.endManualOutput()
    }

    GroupBox {
        padding: 6
        width: parent.width

        Row {
            spacing: 8

            Column {
                id: sourceColumn

                SourceBox {
                    runData: panel.runData
                    connected: panel.feedConnected
                    secondsSinceHeartbeat: panel.secondsSinceHeartbeat
                    dataStale: panel.feedStale
                    downReason: panel.feedDownReason
                    onAddressChosen: panel.addressChosen(address)
                }
                LightsBox {
                    width: parent.width
                    peerState: panel.peerState
                    busyPort: panel.busyPort
                    onBrightnessChosen: panel.brightnessChosen(level)
                }
            }
            TimingOutputBox {
                id: timingBox
                width: panel.width - sourceColumn.width - 8 - 12
                onTimingChosen: panel.timingChosen()
                onTimingOff: panel.timingOff()
            }
        }
    }

    TextOutputBox {
        id: textBox
        width: parent.width
        marqueeAvailable: !panel.simplePeer
        shownStaticSize: panel.shownStaticSize
        shownStaticText: panel.shownStaticText
        onStaticTextRequested: panel.staticTextRequested(text, size)
        onMarqueeTextRequested: panel.marqueeTextRequested(text)
    }

    ManualOutputBox {
        id: manualBox
        width: parent.width
        onCountdownStartRequested: panel.countdownStartRequested(text)
        onCountdownStopRequested: panel.countdownStopRequested()
    }

    RecordBox {
        width: parent.width
        record: panel.record
    }

    PhoneBox {
        width: parent.width
    }
}
