import QtQuick
import Sorvel.DesignSystem

// The input frame around any input: rounded, bordered, with a soft halo while focused.
// A press anywhere in it, padding included, focuses the input.
Item {
    id: chrome

    property real horizontalPadding: 14
    // The item that takes focus; by default the first child.
    property Item input: holder.children.length > 0 ? holder.children[0] : null
    readonly property bool isFocused: input !== null && input.activeFocus
    default property alias content: holder.data

    implicitHeight: 42
    implicitWidth: 200

    Rectangle {
        anchors.fill: parent
        anchors.margins: -3
        visible: chrome.isFocused
        radius: 15
        color: SorvelDesign.accent2Soft
    }
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: SorvelDesign.bg2
    }
    Item {
        id: holder
        anchors.fill: parent
        anchors.leftMargin: chrome.horizontalPadding
        anchors.rightMargin: chrome.horizontalPadding
    }
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: "transparent"
        border.width: 1
        border.color: chrome.isFocused ? SorvelDesign.accent2Line : SorvelDesign.line
    }
    TapHandler {
        onTapped: if (chrome.input)
            chrome.input.forceActiveFocus()
    }
}
