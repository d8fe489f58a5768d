import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The notice in place of an AI feature while its volume is exhausted. The host pads it.
Column {
    id: fork

    objectName: "limitFork"
    readonly property bool session: UsageViews.forkSession

    spacing: 12

    Row {
        spacing: 9
        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            name: "hourglass"
            pointSize: 12
            weight: Font.Medium
            color: Proto.trim
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "НЕЙРОСЕТЬ ОТДЫХАЕТ"
            font: SorvelDesign.tracked(Proto.sans(10, Font.DemiBold), 1.6)
            color: Proto.trim
        }
    }
    Text {
        objectName: "limitFork.title"
        text: UsageViews.forkTitle
        font: Proto.sans(19, Font.Medium)
        color: Proto.ink
    }
    Text {
        objectName: "limitFork.text"
        width: Math.min(520, fork.width)
        text: UsageViews.forkText
        font: Proto.sans(13)
        lineHeightMode: Text.FixedHeight
        lineHeight: 17 + 4
        color: Proto.ink2
        wrapMode: Text.Wrap
    }
}
