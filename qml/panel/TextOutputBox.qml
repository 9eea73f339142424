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

    // The field that refused a paste longer than a unit takes; null while none did.
    property Item refusedIn: null

    // The strip draws a tab as nothing: the field shows it as the strip will, a blank. A text
    // longer than a unit takes is refused whole (the field keeps what it had), and said until
    // the field changes again.
    function edited(field) {
        if (field.text.indexOf("\t") >= 0) {
            var cursor = field.cursorPosition
            field.text = field.text.replace(/\t/g, " ")
            field.cursorPosition = cursor
        }
        if (field.text.length > maxTextLength) {
            field.text = field.accepted
            refusedIn = field
            return
        }
        field.accepted = field.text
        if (refusedIn === field)
            refusedIn = null
    }

    GridLayout {
        columns: 4
        anchors.fill: parent

        Text { text: qsTr("Статический текст") }
        TextField {
            id: staticText
            objectName: "staticText"
            placeholderText: qsTr("Введите текст")
            selectByMouse: true
            Layout.fillWidth: true
            // What the field held before the last change, and when editing began (for Escape).
            property string accepted: ""
            property string editStart: ""
            onTextChanged: box.edited(staticText)
            onActiveFocusChanged: if (activeFocus) editStart = text
            function cancelEdit() {
                text = editStart
                accepted = text
            }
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

        // A paste that was too long, under the field that refused it.
        Text {
            objectName: "textTooLong"
            Layout.columnSpan: 4
            visible: box.refusedIn !== null
            color: ScoreboardStyle.warningColor
            text: qsTr("Не вставлено: длиннее %1 знаков").arg(box.maxTextLength)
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
            Layout.fillWidth: true
            property string accepted: ""
            property string editStart: ""
            onTextChanged: box.edited(marqueeText)
            onActiveFocusChanged: if (activeFocus) editStart = text
            function cancelEdit() {
                text = editStart
                accepted = text
            }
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
