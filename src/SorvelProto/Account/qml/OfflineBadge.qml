import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// The no-connection capsule the main window shows while the server cannot be reached.
Rectangle {
    id: badge

    objectName: "offlineBadge"
    readonly property alias tip: tip

    implicitWidth: row.implicitWidth + 20
    implicitHeight: 24
    radius: height / 2
    color: Qt.alpha(Proto.ink, 0.08)

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 7

        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            name: "bolt.horizontal.circle"
            pointSize: 11
            weight: Font.Medium
            color: Proto.ink2
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "НЕТ СВЯЗИ"
            color: Proto.ink2
            font: SorvelDesign.tracked(Proto.sans(9, Font.DemiBold), 1.4)
        }
    }
    Tip {
        id: tip
        edge: "bottom"
        text: "Записи и расшифровки на месте, обмен возобновится сам"
    }
}
