import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// A static text at a chosen size, or a moving text, for the strip.
GroupBox {
    id: box
    padding: 6
    title: "Вывод текста и бегущей строки"

    // A simple unit cannot run a moving text.
    required property bool marqueeAvailable

    signal staticTextRequested(string text, int size)
    signal marqueeTextRequested(string text)

    GridLayout {
        columns: 4
        anchors.fill: parent

        Text { text: "Статический текст" }
        TextField {
            id: staticText
            objectName: "staticText"
            placeholderText: "Введите текст"
            selectByMouse: true
            Layout.fillWidth: true
            // Enter does what the button beside does.
            onAccepted: showStaticText.clicked()
        }
        SpinBox {
            id: staticTextFontSize
            objectName: "staticTextFontSize"
            from: 5
            to: 40
            value: 40
            editable: false
            onValueModified: showStaticText.clicked()
        }
        Button {
            id: showStaticText
            focusPolicy: Qt.NoFocus
            objectName: "showStaticText"
            text: "Вывести"
            onClicked: box.staticTextRequested(staticText.text, staticTextFontSize.value)
        }

        Text {
            text: "Бегущая строка"
            visible: box.marqueeAvailable
        }
        TextField {
            id: marqueeText
            objectName: "marqueeText"
            placeholderText: "Введите текст бегущей строки"
            selectByMouse: true
            Layout.fillWidth: true
            visible: box.marqueeAvailable
            onAccepted: showMarqueeButton.clicked()
        }
        Button {
            id: showMarqueeButton
            focusPolicy: Qt.NoFocus
            objectName: "showMarqueeButton"
            text: "Вывести"
            visible: box.marqueeAvailable
            onClicked: box.marqueeTextRequested(marqueeText.text)
        }
    }
}
