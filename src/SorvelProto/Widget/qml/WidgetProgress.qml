import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The processing step, its percentage and a thin bar, while a stopped recording is processed.
Row {
    id: progress

    spacing: 10

    Text {
        objectName: "widget.progress.label"
        anchors.verticalCenter: parent.verticalCenter
        width: 140
        text: WidgetViews.progressLabel(ProcessingState.step).toUpperCase()
        font: SorvelDesign.tracked(Proto.sans(10, Font.DemiBold), 1.4)
        color: Proto.ink2
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Text {
        objectName: "widget.progress.percent"
        anchors.verticalCenter: parent.verticalCenter
        width: 40
        horizontalAlignment: Text.AlignRight
        text: WidgetViews.progressPercent(ProcessingState.progress)
        font: Proto.sans(11, Font.Medium)
        color: Proto.ink
    }
    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: 84
        height: 3
        radius: 1.5
        color: Qt.alpha(Proto.ink, 0.14)
        Rectangle {
            visible: ProcessingState.progress >= 0
            height: parent.height
            radius: 1.5
            width: parent.width * Math.max(0, Math.min(100, ProcessingState.progress)) / 100
            color: Proto.trim
            Behavior on width {
                NumberAnimation {
                    duration: 300
                    easing.type: Easing.OutCubic
                }
            }
        }
    }
}
