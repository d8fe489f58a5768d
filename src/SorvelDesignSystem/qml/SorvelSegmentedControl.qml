import QtQuick
import QtQuick.Controls.Basic
import Qt5Compat.GraphicalEffects
import Sorvel.DesignSystem

// Segments over a selection the caller owns: options are {id, label}; pressing a segment sets
// `selection` to its id at once.
Rectangle {
    id: control

    property var options: []
    property var selection

    implicitWidth: 320
    implicitHeight: 32 + 6
    color: SorvelDesign.bg2
    radius: 12
    border.width: 1
    border.color: SorvelDesign.line
    clip: true

    Row {
        id: row
        anchors.fill: parent
        anchors.margins: 3
        spacing: 2

        Repeater {
            model: control.options

            delegate: Button {
                id: segment

                required property var modelData
                readonly property bool selected: control.selection === modelData.id

                width: (row.width - row.spacing * (control.options.length - 1)) / Math.max(1, control.options.length)
                height: row.height
                padding: 0
                leftPadding: 14
                rightPadding: 14
                onClicked: control.selection = modelData.id
                Accessible.name: modelData.label

                contentItem: Text {
                    text: segment.modelData.label
                    font: SorvelDesign.body(13, Font.Normal)
                    color: segment.selected ? SorvelDesign.ink : SorvelDesign.ink2
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
                background: Item {
                    DropShadow {
                        cached: true
                        anchors.fill: plate
                        source: plate
                        visible: segment.selected
                        transparentBorder: true
                        color: Qt.rgba(0, 0, 0, 0.06)
                        radius: 1
                        samples: 3
                        verticalOffset: 1
                    }
                    Rectangle {
                        id: plate
                        anchors.fill: parent
                        radius: 8
                        color: segment.selected ? SorvelDesign.surface : "transparent"
                    }
                }
            }
        }
    }
}
