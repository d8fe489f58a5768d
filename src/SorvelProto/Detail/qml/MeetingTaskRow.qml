import QtQuick
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// One task of a record under its summary: the tick, the text, the owner menu, the date chip with
// where the date came from and, under the pointer, "НА КОНТРОЛЬ" for another person's task and
// the remove button. Everything shown is read from the task stores (MeetingTaskRowModel); the row
// keeps only its hover and which date panel is open. A removed task draws nothing.
Item {
    id: row

    property int itemID
    property string meeting
    property string text
    // The owner the summary named; null for none.
    property var assignee: null
    property string dueText

    property bool pickingDate: false
    property bool pickingControl: false
    readonly property alias model: rowModel
    readonly property string ownerName: rowModel.ownerName
    readonly property bool hovering: hover.hovered
    // The owner menu's entries, kept in step with the model's list.
    property var ownerMenu: []

    width: parent ? parent.width : implicitWidth
    visible: rowModel.drawn
    implicitHeight: rowModel.drawn ? content.implicitHeight + 24 : 0
    // An open panel overhangs the row and covers the rows under it.
    z: pickingDate || pickingControl ? 70 : 0

    MeetingTaskRowModel {
        id: rowModel
        item: row.itemID
        meeting: row.meeting
        text: row.text
        assignee: row.assignee
        dueText: row.dueText
    }
    HoverHandler {
        id: hover
    }
    Instantiator {
        model: rowModel.owners
        delegate: MenuItem {
            required property var modelData
            required property int index
            objectName: row.objectName + ".owner." + index
            title: modelData.name
            checked: modelData.checked
            action: function () {
                rowModel.chooseOwner(modelData.name);
            }
        }
        onObjectAdded: (index, object) => {
            const list = row.ownerMenu.slice();
            list.splice(index, 0, object);
            row.ownerMenu = list;
        }
        onObjectRemoved: (index, object) => {
            const list = row.ownerMenu.slice();
            list.splice(index, 1);
            row.ownerMenu = list;
        }
    }

    RowLayout {
        id: content
        y: 12
        width: parent.width
        spacing: 12

        ProtoButton {
            id: tick
            objectName: row.objectName + ".tick"
            Layout.alignment: Qt.AlignTop
            pressScale: 0.88
            implicitWidth: 20
            implicitHeight: 20
            Accessible.name: rowModel.tickTip
            onClicked: rowModel.tick()
            SymbolImage {
                objectName: row.objectName + ".tickIcon"
                anchors.centerIn: parent
                name: rowModel.done ? "checkmark.square.fill" : "square"
                pointSize: 14
                weight: Font.Light
                color: rowModel.done ? Proto.trim : Proto.ink3
            }
            Tip {
                text: rowModel.tickTip
            }
        }
        Column {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 6

            Text {
                objectName: row.objectName + ".text"
                width: parent.width
                text: row.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Proto.struck(Proto.sans(15), rowModel.done)
                lineHeightMode: Text.FixedHeight
                lineHeight: 20 + 3
                color: rowModel.done ? Proto.ink3 : Proto.ink
            }
            Row {
                spacing: 8

                ProtoMenu {
                    id: ownerChip
                    objectName: row.objectName + ".owner"
                    anchors.verticalCenter: parent.verticalCenter
                    items: row.ownerMenu
                    leftPadding: 7
                    rightPadding: 7
                    implicitHeight: 20
                    background: Rectangle {
                        radius: 3
                        color: Qt.alpha(Proto.ink, 0.06)
                    }
                    Row {
                        anchors.centerIn: parent
                        spacing: 6
                        VoicePip {
                            anchors.verticalCenter: parent.verticalCenter
                            height: 9
                            color: rowModel.ownerColor
                        }
                        Text {
                            objectName: row.objectName + ".ownerName"
                            anchors.verticalCenter: parent.verticalCenter
                            text: rowModel.ownerName
                            textFormat: Text.PlainText
                            font: Proto.sans(11, Font.Medium)
                            color: Proto.ink2
                        }
                        SymbolImage {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "chevron.down"
                            pointSize: 7
                            weight: Font.DemiBold
                            color: Proto.ink2
                        }
                    }
                    Tip {
                        text: "Кто делает"
                    }
                }
                ProtoButton {
                    id: dateChip
                    objectName: row.objectName + ".date"
                    anchors.verticalCenter: parent.verticalCenter
                    pressScale: 0.97
                    leftPadding: 8
                    rightPadding: 8
                    implicitHeight: 20
                    readonly property color tint: rowModel.chipAccent ? Proto.trim : Proto.ink3
                    background: Rectangle {
                        radius: 3
                        color: rowModel.chipAccent ? Qt.alpha(Proto.trim, 0.14) : Qt.alpha(Proto.ink, 0.06)
                    }
                    onClicked: {
                        row.pickingControl = false;
                        row.pickingDate = true;
                    }
                    Row {
                        anchors.centerIn: parent
                        spacing: 5
                        SymbolImage {
                            objectName: row.objectName + ".chipIcon"
                            anchors.verticalCenter: parent.verticalCenter
                            name: rowModel.chipIcon
                            pointSize: 9
                            weight: Font.Medium
                            color: dateChip.tint
                        }
                        Text {
                            objectName: row.objectName + ".chipText"
                            anchors.verticalCenter: parent.verticalCenter
                            text: rowModel.chipText
                            textFormat: Text.PlainText
                            font: SorvelDesign.tracked(Proto.sans(10, Font.DemiBold), rowModel.chipTracking)
                            color: dateChip.tint
                        }
                    }
                    Tip {
                        text: rowModel.dateTip
                    }
                }
                Text {
                    objectName: row.objectName + ".dueNote"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: rowModel.dueNote !== ""
                    text: rowModel.dueNote
                    textFormat: Text.PlainText
                    font: Proto.sans(11)
                    color: Proto.ink3
                }
            }
        }
        Item {
            Layout.minimumWidth: 10
            Layout.preferredWidth: 10
        }
        ProtoButton {
            id: control
            objectName: row.objectName + ".control"
            Layout.alignment: Qt.AlignTop
            pressScale: 0.97
            visible: opacity > 0
            opacity: row.hovering && rowModel.controlOffered ? 1 : 0
            Behavior on opacity {
                NumberAnimation {
                    duration: 150
                }
            }
            leftPadding: 10
            rightPadding: 10
            implicitHeight: 24
            background: Rectangle {
                radius: 4
                color: Proto.trim
            }
            onClicked: {
                if (!rowModel.controlNow()) {
                    row.pickingDate = false;
                    row.pickingControl = true;
                }
            }
            Row {
                anchors.centerIn: parent
                spacing: 5
                SymbolImage {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "eye"
                    pointSize: 9
                    weight: Font.DemiBold
                    color: "white"
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "НА КОНТРОЛЬ"
                    font: SorvelDesign.tracked(Proto.sans(10, Font.DemiBold), 1.2)
                    color: "white"
                }
            }
            Tip {
                text: "Поставить в календарь напоминание проверить, сделано ли"
            }
        }
        ProtoButton {
            objectName: row.objectName + ".remove"
            Layout.alignment: Qt.AlignTop
            pressScale: 0.97
            visible: opacity > 0
            opacity: row.hovering ? 1 : 0
            Behavior on opacity {
                NumberAnimation {
                    duration: 150
                }
            }
            implicitWidth: 24
            implicitHeight: 24
            Accessible.name: "Убрать задачу"
            onClicked: rowModel.remove()
            SymbolImage {
                anchors.centerIn: parent
                name: "trash"
                pointSize: 11
                weight: Font.Light
                color: Proto.ink2
            }
            Tip {
                text: "Убрать задачу"
            }
        }
    }
    Hair {
        anchors.bottom: parent.bottom
        width: parent.width
        color: Qt.alpha(Proto.hair, 0.5)
    }

    // Under the date chip, from its leading edge.
    DatePickerPopup {
        panelName: row.objectName + ".duePanel"
        wanted: row.pickingDate
        readonly property point under: dateChip.mapToItem(row, 0, dateChip.height)
        x: under.x
        y: under.y + 6
        // Read as it opens.
        initial: wanted ? rowModel.dueInitial() : new Date()
        onPick: day => {
            rowModel.pickDue(day);
            row.pickingDate = false;
        }
        onDismissed: row.pickingDate = false
    }
    // Under the control button, at the row's trailing edge.
    DatePickerPopup {
        panelName: row.objectName + ".controlPanel"
        wanted: row.pickingControl
        x: row.width - width
        y: control.mapToItem(row, 0, control.height).y + 6
        initial: wanted ? rowModel.controlInitial() : new Date()
        onPick: day => {
            rowModel.pickControl(day);
            row.pickingControl = false;
        }
        onDismissed: row.pickingControl = false
    }
}
