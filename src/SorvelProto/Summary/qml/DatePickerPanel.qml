import QtQuick
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design
import Sorvel.Proto.Playback

// The small month calendar every due date is set with: six weeks of a month, paging by month,
// today, the set day and the hovered day marked, and three quick dates. It reports a pick and a
// close and never closes itself; its owner places and removes it.
Item {
    id: panel

    property date initial: new Date()
    signal pick(date day)
    signal close

    // The month shown: a date inside it.
    property date anchor: initial

    objectName: "datePicker"
    width: 268
    implicitHeight: column.implicitHeight

    DropShadow {
        cached: true
        anchors.fill: surface
        source: surface
        color: Qt.rgba(0, 0, 0, 0.5)
        radius: 24
        samples: 49
        verticalOffset: 10
        transparentBorder: true
    }
    Rectangle {
        id: surface
        anchors.fill: parent
        radius: 14
        color: Proto.nav
        border.width: 1
        border.color: Qt.alpha(Proto.ink, 0.16)
    }
    // The panel takes the pointer: nothing under it reacts.
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
    }

    Column {
        id: column
        width: parent.width

        RowLayout {
            width: parent.width
            spacing: 4
            Item {
                Layout.preferredWidth: 14 - 4
            }
            Text {
                objectName: "datePicker.title"
                text: DatePicker.monthTitle(panel.anchor)
                font: SorvelDesign.tracked(Proto.sans(10, Font.DemiBold), 1.6)
                color: Proto.ink2
                Layout.topMargin: 8
                Layout.bottomMargin: 8
            }
            Item {
                Layout.fillWidth: true
                Layout.minimumWidth: 8
            }
            IconButton {
                objectName: "datePicker.back"
                name: "chevron.left"
                hint: "Прошлый месяц"
                onClicked: panel.turn(-1)
            }
            IconButton {
                objectName: "datePicker.forward"
                name: "chevron.right"
                hint: "Следующий месяц"
                onClicked: panel.turn(1)
            }
            IconButton {
                objectName: "datePicker.close"
                name: "xmark"
                onClicked: panel.close()
                Layout.rightMargin: 6
            }
        }
        Hair {
            width: parent.width
            color: Qt.alpha(Proto.hair, 0.5)
        }
        Row {
            x: 10
            topPadding: 8
            width: parent.width - 20
            Repeater {
                model: DatePicker.weekdayLetters
                Text {
                    required property string modelData
                    width: (panel.width - 20) / 7
                    horizontalAlignment: Text.AlignHCenter
                    text: modelData
                    font: Proto.sans(10, Font.Medium)
                    color: Proto.ink3
                }
            }
        }
        Item {
            width: parent.width
            height: grid.height + 16
            Grid {
                id: grid
                x: 10
                y: 8
                columns: 7
                rowSpacing: 3
                Repeater {
                    model: DatePicker.grid(panel.anchor, panel.initial)
                    ProtoButton {
                        id: cell
                        required property var modelData
                        required property int index
                        objectName: "datePicker.day." + index
                        pressScale: 0.9
                        width: (panel.width - 20) / 7
                        height: 26
                        onClicked: panel.pick(modelData.date)
                        Item {
                            anchors.fill: parent
                            Rectangle {
                                anchors.centerIn: parent
                                width: 26
                                height: 26
                                radius: 13
                                color: cell.modelData.selected ? Proto.trim : cell.hovered ? Qt.alpha(Proto.ink, 0.14) : "transparent"
                                border.width: cell.modelData.today && !cell.modelData.selected ? 1 : 0
                                border.color: Qt.alpha(Proto.ink, 0.5)
                            }
                            Text {
                                anchors.centerIn: parent
                                text: cell.modelData.day
                                font: Proto.sans(12, cell.modelData.today ? Font.DemiBold : Font.Normal)
                                color: {
                                    switch (cell.modelData.tone) {
                                    case "selected":
                                        return Proto.onLight;
                                    case "outside":
                                        return Qt.alpha(Proto.ink3, 0.5);
                                    case "today":
                                        return Proto.ink;
                                    default:
                                        return Proto.ink2;
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
        Hair {
            width: parent.width
            color: Qt.alpha(Proto.hair, 0.5)
        }
        Row {
            x: 10
            topPadding: 9
            bottomPadding: 9
            spacing: 6
            Repeater {
                model: DatePicker.quick()
                ProtoButton {
                    id: chip
                    required property var modelData
                    required property int index
                    objectName: "datePicker.quick." + index
                    pressScale: 0.97
                    leftPadding: 9
                    rightPadding: 9
                    implicitHeight: 24
                    background: Rectangle {
                        radius: 4
                        color: Qt.alpha(Proto.ink, chip.hovered ? 0.14 : 0.07)
                    }
                    Text {
                        anchors.centerIn: parent
                        text: chip.modelData.title
                        font: Proto.sans(11, Font.Medium)
                        color: chip.hovered ? Proto.ink : Proto.ink2
                    }
                    onClicked: panel.pick(chip.modelData.date)
                }
            }
        }
    }

    function turn(step) {
        panel.anchor = DatePicker.turned(panel.anchor, step);
        Sounds.tap("swipe_left");
    }
}
