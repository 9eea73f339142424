pragma Singleton
import QtQuick 2.0

Item {
    property FontLoader appFont: FontLoader {
        source: "qrc:/Fonts/Roboto-Regular.ttf"
    }
}
