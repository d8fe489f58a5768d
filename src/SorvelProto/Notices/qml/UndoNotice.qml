import QtQuick
import Qt5Compat.GraphicalEffects
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// The pill at the bottom of the window that draws the transient notice.
Item {
    id: notice

    property string text

    implicitWidth: pill.width
    implicitHeight: pill.height

    DropShadow {
        cached: true
        anchors.fill: pill
        source: pill
        color: Qt.rgba(0, 0, 0, 0.5)
        radius: 18
        samples: 37
        verticalOffset: 8
        transparentBorder: true
    }
    Rectangle {
        id: pill
        width: row.implicitWidth + 28
        height: 36
        radius: height / 2
        color: Qt.alpha(Proto.nav, 0.98)
        border.width: 1
        border.color: Qt.alpha(Proto.ink, 0.16)

        Row {
            id: row
            anchors.centerIn: parent
            spacing: 9

            SymbolImage {
                anchors.verticalCenter: parent.verticalCenter
                name: "arrow.uturn.backward"
                pointSize: 10
                weight: Font.DemiBold
                color: Proto.trim
            }
            Text {
                objectName: "undoNotice.text"
                anchors.verticalCenter: parent.verticalCenter
                text: notice.text
                color: Proto.ink
                font: Proto.sans(12, Font.Medium)
            }
        }
    }
}
