import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// One labelled usage bar: the window's name, its status and how much of it is left.
Column {
    id: bar

    property string title
    property real remaining: 1
    property string note

    readonly property string status: UsageViews.barStatus(remaining, note)
    readonly property real fill: UsageViews.barFill(remaining)
    readonly property bool low: UsageViews.barLow(remaining)

    spacing: 6

    Item {
        width: bar.width
        height: Math.max(name.implicitHeight, state.implicitHeight)

        Text {
            id: name
            anchors.verticalCenter: parent.verticalCenter
            text: bar.title
            font: SorvelDesign.tracked(Proto.sans(10, Font.DemiBold), 1.8)
            color: Proto.ink3
        }
        Text {
            id: state
            objectName: bar.objectName !== "" ? bar.objectName + ".status" : ""
            anchors.verticalCenter: parent.verticalCenter
            anchors.right: parent.right
            width: Math.min(implicitWidth, parent.width - name.implicitWidth - 8)
            elide: Text.ElideRight
            text: bar.status
            font: Proto.sans(11)
            color: Proto.ink3
        }
    }
    Rectangle {
        id: track
        width: bar.width
        height: 6
        radius: 3
        color: Qt.alpha(Proto.ink, 0.1)

        Rectangle {
            objectName: bar.objectName !== "" ? bar.objectName + ".fill" : ""
            height: parent.height
            radius: 3
            visible: width > 0
            width: track.width * bar.fill
            color: bar.low ? Proto.ink2 : Proto.trim

            Behavior on width  {
                NumberAnimation {
                    duration: 300
                    easing.type: Easing.OutCubic
                }
            }
        }
    }
}
