import QtQuick
import QtQuick.Controls.Basic
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design
import Sorvel.Proto.Playback

// The console's seven sections on the theme's colour; choosing a row shows its section. The dot in
// the header stands while the worker is not taken to be up.
Rectangle {
    id: column

    objectName: "adminColumn"
    color: Proto.laneBackground

    Column {
        id: head
        width: parent.width
        topPadding: 42

        Item {
            width: parent.width
            height: 46

            Row {
                x: 20
                anchors.verticalCenter: parent.verticalCenter
                spacing: 9

                SymbolImage {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "wrench.and.screwdriver"
                    pointSize: 12
                    weight: Font.Medium
                    color: Proto.onLane2
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "АДМИНКА"
                    font: SorvelDesign.tracked(Proto.sans(12, Font.DemiBold), 2.2)
                    color: Proto.onLane2
                }
            }
            Rectangle {
                objectName: "adminColumn.workerDot"
                visible: !AdminState.workerUp
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                width: 6
                height: 6
                radius: 3
                color: Proto.laneText
            }
        }
        Rectangle {
            width: parent.width
            height: 1
            color: Proto.laneRule
        }
    }
    Flickable {
        anchors.top: head.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: rows.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: rows
            width: parent.width

            Repeater {
                model: AdminState.sections

                Column {
                    width: rows.width

                    SectionRow {
                        objectName: "adminSection." + modelData.name
                        width: parent.width
                        section: modelData
                        active: AdminState.section === modelData.name
                        onClicked: {
                            AdminState.section = modelData.name;
                            Sounds.tap("swipe_right");
                        }
                    }
                    Rectangle {
                        width: parent.width
                        height: 1
                        color: Qt.alpha(Proto.laneRule, 0.7)
                    }
                }
            }
        }
    }
}
