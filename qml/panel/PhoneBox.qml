import QtQuick 2.15
import QtQuick.Controls 2.15
import Lumetra 1.0
import ScoreboardStyle 1.0

// The phone remote: on or off and its port (both stored by the program), the address and QR
// code a phone pairs with, and the way to send every paired phone away.
GroupBox {
    id: box
    padding: 6
    title: qsTr("Телефоны")

    readonly property PhoneRemote remote: Program.phoneRemote
    visible: remote !== null

    Row {
        spacing: 12

        Column {
            spacing: 4

            CheckBox {
                objectName: "phoneEnabled"
                focusPolicy: Qt.NoFocus
                text: qsTr("Пульт с телефона")
                checked: box.remote !== null && box.remote.enabled
                onToggled: box.remote.enabled = checked
            }
            Row {
                spacing: 8
                Text {
                    text: qsTr("Порт")
                    anchors.verticalCenter: parent.verticalCenter
                }
                TextField {
                    objectName: "phonePort"
                    width: 80
                    text: box.remote ? String(box.remote.port) : ""
                    validator: IntValidator { bottom: 1; top: 65535 }
                    // Escape: the port in use again.
                    function cancelEdit() {
                        text = box.remote ? String(box.remote.port) : ""
                    }
                    onEditingFinished: box.remote.port = parseInt(text)
                }
            }
            Text {
                objectName: "phoneAddress"
                textFormat: Text.PlainText
                color: box.remote && box.remote.error !== "" ? ScoreboardStyle.warningColor : "black"
                text: !box.remote || !box.remote.enabled ? qsTr("Выключен")
                      : box.remote.error !== "" ? box.remote.error
                      : qsTr("Адрес: %1").arg(box.remote.address)
            }
            Button {
                objectName: "disconnectPhones"
                focusPolicy: Qt.NoFocus
                text: qsTr("Отключить телефоны")
                enabled: box.remote !== null && box.remote.serving
                onClicked: box.remote.disconnectPhones()
            }
        }
        Image {
            objectName: "phoneQr"
            visible: box.remote !== null && box.remote.serving
            source: box.remote ? box.remote.qrCode : ""
            width: 140
            height: 140
            smooth: false
            fillMode: Image.PreserveAspectFit
        }
    }
}
