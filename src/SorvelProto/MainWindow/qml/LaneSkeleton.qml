import QtQuick
import QtQuick.Layouts
import Sorvel.Proto
import Sorvel.Proto.Design

// Seven pulsing placeholder rows while the lane loads for the first time.
Item {
    id: skeleton

    // The rows' pips and first bars, from the lane's rules.
    property var rows: []

    objectName: "laneSkeleton"

    // Between full and 0.55 opacity, for as long as it is shown.
    SequentialAnimation on opacity {
        running: skeleton.visible
        loops: Animation.Infinite
        NumberAnimation { from: 1; to: 0.55; duration: 900; easing.type: Easing.InOutQuad }
        NumberAnimation { from: 0.55; to: 1; duration: 900; easing.type: Easing.InOutQuad }
    }

    Column {
        width: parent.width

        Repeater {
            model: skeleton.rows
            delegate: Item {
                id: placeholder
                required property var modelData
                required property int index
                objectName: "laneSkeleton.row." + index
                width: parent.width
                height: line.implicitHeight + 28

                RowLayout {
                    id: line
                    x: 20
                    y: 14
                    width: parent.width - 40
                    spacing: 12

                    Row {
                        Layout.alignment: Qt.AlignTop
                        Layout.topMargin: 3
                        spacing: 3
                        Repeater {
                            model: placeholder.modelData.pips
                            delegate: Rectangle {
                                width: 5
                                height: 13
                                radius: 2.5
                                color: Qt.alpha(Proto.laneText, 0.18)
                            }
                        }
                    }
                    Column {
                        Layout.alignment: Qt.AlignTop
                        spacing: 6
                        Rectangle {
                            width: placeholder.modelData.firstBar
                            height: 11
                            radius: 5.5
                            color: Qt.alpha(Proto.laneText, 0.18)
                        }
                        Rectangle {
                            width: 90
                            height: 9
                            radius: 4.5
                            color: Qt.alpha(Proto.laneText, 0.10)
                        }
                    }
                    Item {
                        Layout.fillWidth: true
                        Layout.minimumWidth: 8
                    }
                    Rectangle {
                        Layout.alignment: Qt.AlignTop
                        width: 34
                        height: 10
                        radius: 5
                        color: Qt.alpha(Proto.laneText, 0.14)
                    }
                }
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    color: Qt.alpha(Proto.laneRule, 0.7)
                }
            }
        }
    }
}
