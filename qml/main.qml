import QtQuick 2.12
import QtQuick.Window 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import ScoreboardStyle 1.0
import Qt.labs.settings 1.1
import QtQml 2.12

Window {
    id: mainWindow
    width: 800
    height: 600
    visible: true
    title: qsTr("Светофор")

    MainRectangle {
        x: 0
        y: 0
    }
}
