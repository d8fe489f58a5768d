import QtQuick
import Sorvel.DesignSystem

// The accent-tinted card the window's banners share.
Item {
    id: chrome
    default property alias content: holder.data
    property real verticalPadding: 11

    implicitWidth: holder.childrenRect.width + 28
    implicitHeight: holder.childrenRect.height + 2 * verticalPadding

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Qt.alpha(SorvelDesign.accent, 0.08)
        border.width: 1
        border.color: Qt.alpha(SorvelDesign.accent, 0.22)
    }
    Item {
        id: holder
        x: 14
        y: chrome.verticalPadding
        width: chrome.width - 28
        height: childrenRect.height
    }
}
