import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The record's marks as a row of clock buttons under "ВАЖНОЕ"; nothing when it has none. A press
// plays the record from that second.
Item {
    id: strip

    property int item: 0
    readonly property var marks: Reread.after(RecordMarks.revision, RecordMarks.strip(item))

    visible: marks.length > 0
    implicitWidth: row.implicitWidth + 56
    implicitHeight: visible ? row.implicitHeight + 12 : 0

    Row {
        id: row
        x: 28
        spacing: 8

        Text {
            objectName: "marksStrip.label"
            anchors.verticalCenter: parent.verticalCenter
            text: "ВАЖНОЕ"
            color: Proto.trim
            font: SorvelDesign.tracked(Proto.sans(10, Font.DemiBold), 1.4)
        }
        Repeater {
            model: strip.marks

            ProtoButton {
                id: mark
                objectName: "marksStrip.mark." + modelData.second
                readonly property string tip: modelData.tip
                anchors.verticalCenter: parent.verticalCenter
                pressScale: 0.97
                leftPadding: 8
                rightPadding: 8
                implicitHeight: 22
                onClicked: RecordMarks.press(modelData.second)

                background: Rectangle {
                    radius: 4
                    color: Qt.alpha(Proto.ink, 0.07)
                }
                Text {
                    anchors.centerIn: parent
                    text: modelData.clock
                    color: Proto.ink2
                    font: Proto.sans(11, Font.Medium)
                }
                Tip {
                    text: mark.tip
                }
            }
        }
    }
}
