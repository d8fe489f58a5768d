import QtQuick
import QtQuick.Controls.Basic
import Sorvel.DesignSystem

// A capsule label in one of six tones.
Control {
    id: pill

    property string title
    // neutral, accent, accent2, accent3, accent4, accent5
    property string tone: "neutral"
    property string systemImage

    readonly property color foreground: tone === "neutral" ? SorvelDesign.ink2 : SorvelDesign[tone]

    leftPadding: 10
    rightPadding: 10
    topPadding: 4
    bottomPadding: 4
    Accessible.name: title

    contentItem: Row {
        spacing: 6

        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            visible: pill.systemImage !== ""
            name: pill.systemImage
            pointSize: 10
            weight: Font.DemiBold
            color: pill.foreground
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: pill.title
            font: SorvelDesign.label(11, Font.Medium)
            color: pill.foreground
            maximumLineCount: 1
            elide: Text.ElideRight
        }
    }
    background: Rectangle {
        radius: height / 2
        color: pill.tone === "neutral" ? SorvelDesign.surface : Qt.alpha(pill.foreground, 0.12)
        border.width: pill.tone === "neutral" ? 1 : 0
        border.color: SorvelDesign.line
    }
}
