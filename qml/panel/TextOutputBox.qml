import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import ScoreboardStyle 1.0

// A static text at a chosen size, or a moving text, for the strip.
GroupBox {
    id: box
    padding: 6
    title: qsTr("Вывод текста и бегущей строки")

    // A simple unit cannot run a moving text.
    required property bool marqueeAvailable
    // The size the strip shows its static text at, and that text; 0 while none is shown.
    required property real shownStaticSize
    required property string shownStaticText
    // What F5 and F6 show.
    readonly property alias staticText: staticText.text
    readonly property alias staticTextSize: staticTextFontSize.value
    readonly property alias marqueeText: marqueeText.text
    // Below this a text cannot be read from the track.
    readonly property int legibleSize: 12
    // The longest text a unit takes.
    readonly property int maxTextLength: 1000

    signal staticTextRequested(string text, int size)
    signal marqueeTextRequested(string text)

    GridLayout {
        columns: 4
        anchors.fill: parent

        Text { text: qsTr("Статический текст") }
        TextField {
            id: staticText
            objectName: "staticText"
            placeholderText: qsTr("Введите текст")
            selectByMouse: true
            maximumLength: box.maxTextLength
            Layout.fillWidth: true
            // Enter does what the button beside does.
            onAccepted: showStaticText.clicked()
        }
        // The size of the text that Вывести or Enter shows next; it shows nothing itself.
        SpinBox {
            id: staticTextFontSize
            objectName: "staticTextFontSize"
            from: 5
            to: 40
            value: 40
            editable: false
        }
        Button {
            id: showStaticText
            focusPolicy: Qt.NoFocus
            objectName: "showStaticText"
            text: qsTr("Вывести")
            onClicked: box.staticTextRequested(staticText.text, staticTextFontSize.value)
        }

        // The strip had to shrink the operator's text below a legible size.
        Text {
            objectName: "staticTextTooSmall"
            Layout.columnSpan: 4
            visible: box.shownStaticSize > 0 && box.shownStaticSize < box.legibleSize
                     && box.shownStaticText === staticText.text
            color: ScoreboardStyle.warningColor
            text: qsTr("Текст слишком длинный: на светофоре %1 px").arg(Math.floor(box.shownStaticSize))
        }

        Text {
            text: qsTr("Бегущая строка")
            visible: box.marqueeAvailable
        }
        TextField {
            id: marqueeText
            objectName: "marqueeText"
            placeholderText: qsTr("Введите текст бегущей строки")
            selectByMouse: true
            maximumLength: box.maxTextLength
            Layout.fillWidth: true
            visible: box.marqueeAvailable
            onAccepted: showMarqueeButton.clicked()
        }
        Button {
            id: showMarqueeButton
            focusPolicy: Qt.NoFocus
            objectName: "showMarqueeButton"
            text: qsTr("Вывести")
            visible: box.marqueeAvailable
            onClicked: box.marqueeTextRequested(marqueeText.text)
        }
    }
}
