import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import Sorvel.DesignSystem

// What the list shows when no row passes: no meetings yet, or nothing found.
Item {
    id: state
    property string iconName
    property string title
    property string message

    implicitHeight: column.implicitHeight + 80

    Shape {
        id: frame
        readonly property real r: 16
        readonly property real w: state.width - 0.5
        readonly property real h: state.height - 0.5
        anchors.fill: parent
        ShapePath {
            strokeColor: SorvelDesign.line
            strokeWidth: 1
            fillColor: SorvelDesign.surface
            strokeStyle: ShapePath.DashLine
            dashPattern: [6, 5]
            startX: frame.r
            startY: 0.5
            PathLine { x: frame.w - frame.r; y: 0.5 }
            PathArc { x: frame.w; y: frame.r; radiusX: frame.r - 0.5; radiusY: frame.r - 0.5 }
            PathLine { x: frame.w; y: frame.h - frame.r }
            PathArc { x: frame.w - frame.r; y: frame.h; radiusX: frame.r - 0.5; radiusY: frame.r - 0.5 }
            PathLine { x: frame.r; y: frame.h }
            PathArc { x: 0.5; y: frame.h - frame.r; radiusX: frame.r - 0.5; radiusY: frame.r - 0.5 }
            PathLine { x: 0.5; y: frame.r }
            PathArc { x: frame.r; y: 0.5; radiusX: frame.r - 0.5; radiusY: frame.r - 0.5 }
        }
    }
    ColumnLayout {
        id: column
        anchors.centerIn: parent
        width: parent.width - 80
        spacing: 10
        Item {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 40
            implicitHeight: 40
            SorvelIcon {
                anchors.centerIn: parent
                name: state.iconName
                size: 22
                color: SorvelDesign.ink3
                strokeWidth: 1.5
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Text {
                objectName: "emptyTitle"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: state.title
                font: SorvelDesign.display(20)
                color: SorvelDesign.ink
            }
            Text {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: state.message
                font: SorvelDesign.body(13)
                color: SorvelDesign.ink3
                lineHeightMode: Text.FixedHeight
                lineHeight: font.pixelSize + 4
                wrapMode: Text.Wrap
            }
        }
    }
}
