import QtQuick
import QtQuick.Controls.Basic
import Sorvel.DesignSystem

// One square choice of the source picker: the source's icon over its title.
AbstractButton {
    id: tile
    required property var tileData
    readonly property bool isSelected: tileData.isSelected === true

    implicitWidth: 96
    implicitHeight: 96
    padding: 0
    hoverEnabled: true
    ToolTip.visible: hovered
    ToolTip.delay: 600
    ToolTip.text: tileData.title

    background: Rectangle {
        radius: 12
        color: tile.isSelected ? SorvelDesign.accentSoft : "transparent"
    }
    contentItem: Column {
        spacing: 8
        topPadding: (96 - 52 - 8 - title.implicitHeight) / 2
        MeetingAudioSourceIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 52
            height: 52
            source: tile.tileData
            tint: tile.isSelected ? SorvelDesign.accent : SorvelDesign.ink2
        }
        Text {
            id: title
            anchors.horizontalCenter: parent.horizontalCenter
            width: 86
            horizontalAlignment: Text.AlignHCenter
            text: tile.tileData.title
            textFormat: Text.PlainText
            font: SorvelDesign.body(11, tile.isSelected ? Font.DemiBold : Font.Normal)
            color: tile.isSelected ? SorvelDesign.ink : SorvelDesign.ink2
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
}
