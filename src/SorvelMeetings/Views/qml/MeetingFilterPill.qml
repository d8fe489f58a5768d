import QtQuick
import QtQuick.Controls.Basic
import Sorvel.DesignSystem

// One selectable filter with its count.
AbstractButton {
    id: pill
    property string title
    property int count: 0
    property bool isSelected: false

    leftPadding: 12
    rightPadding: 12
    topPadding: 6
    bottomPadding: 6

    HoverHandler {
        id: hover
    }

    contentItem: Row {
        spacing: 6
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: pill.title
            font: SorvelDesign.body(12, Font.Medium)
            color: pill.isSelected ? SorvelDesign.bg : SorvelDesign.ink2
        }
        Text {
            objectName: "pillCount"
            anchors.verticalCenter: parent.verticalCenter
            text: String(pill.count)
            font: SorvelDesign.system(10, Font.Medium, true)
            color: pill.isSelected ? Qt.alpha(SorvelDesign.bg, 0.72) : SorvelDesign.ink3
        }
    }
    background: Rectangle {
        radius: height / 2
        color: pill.isSelected ? SorvelDesign.ink : hover.hovered ? SorvelDesign.surfaceMixedWithBG2 : "transparent"
        border.width: 1
        border.color: pill.isSelected ? SorvelDesign.ink : SorvelDesign.line
    }
}
