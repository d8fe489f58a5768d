import QtQuick
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// One main entry of the expanded sidebar: its title in capitals, an accent dot before Home, the
// count at the end, and under Home the running recording's dot and clock.
ProtoButton {
    id: row

    property string title
    // -1 for none.
    property int count: -1
    property bool isActive: false
    property bool accent: false
    // The running recording's clock; empty while nothing records.
    property string recording
    property bool recordingPaused: false
    property string hint

    readonly property color foreground: isActive ? Proto.onLight : hovered ? Proto.ink : Proto.ink2

    pressScale: 0.985
    implicitWidth: 160
    implicitHeight: recording !== "" ? 50 : 34
    Accessible.name: title
    Accessible.selected: isActive

    Item {
        width: row.width
        height: row.height

        Rectangle {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            radius: 4
            color: row.isActive ? Proto.ink : row.hovered ? Qt.alpha(Proto.ink, 0.1) : "transparent"

            ColumnLayout {
                anchors.fill: parent
                anchors.leftMargin: 10
                anchors.rightMargin: 10
                anchors.topMargin: 4
                anchors.bottomMargin: 4
                spacing: 3

                RowLayout {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                    spacing: 6

                    Rectangle {
                        visible: row.accent
                        Layout.alignment: Qt.AlignVCenter
                        Layout.topMargin: -3
                        width: 6
                        height: 6
                        radius: 3
                        color: Proto.trim
                    }
                    Text {
                        Layout.fillWidth: true
                        text: row.title.toUpperCase()
                        color: row.foreground
                        font: SorvelDesign.tracked(Proto.sans(14, row.isActive ? Font.DemiBold : Font.Medium), 0.4)
                        elide: Text.ElideRight
                    }
                    Text {
                        objectName: "nav.count"
                        visible: row.count >= 0
                        Layout.bottomMargin: 1
                        text: row.count
                        color: Qt.alpha(row.foreground, 0.55)
                        font: Proto.sans(12)
                    }
                }
                RowLayout {
                    visible: row.recording !== ""
                    opacity: visible ? 1 : 0
                    spacing: 6

                    Behavior on opacity { NumberAnimation { duration: 160 } }

                    NavRecordingDot {
                        active: !row.recordingPaused
                        pausedColor: Qt.alpha(row.foreground, 0.55)
                    }
                    Text {
                        text: row.recording
                        color: Proto.trim
                        font: Proto.sans(12, Font.Medium)
                    }
                    Text {
                        visible: row.recordingPaused
                        text: "ПАУЗА"
                        opacity: 0.55
                        color: row.foreground
                        font: SorvelDesign.tracked(Proto.sans(9, Font.DemiBold), 1.6)
                    }
                }
            }
        }
    }
    Tip {
        text: row.hint
        edge: "trailing"
    }
}
