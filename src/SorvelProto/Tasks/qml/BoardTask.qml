import QtQuick
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// One task of the task calendar on the task board (wide) or in the home list (compact): the check
// box, the title, the day chip that moves it, the owner of another person's task, the meeting it
// came from, and the status menu (compact) or the remove button under the pointer (wide). What
// the controls do is BoardTaskModel's; the list that owns the row builds it again after a change.
Item {
    id: row

    // The task as the store lists it: {id, title, day, time, source, ownerID, ownerName, …}.
    property var task
    property bool overdue: false
    property bool compact: false
    // The store the controls act on; the shared task calendar unless given another.
    property QtObject store: CalendarStore

    property bool pickingDate: false
    readonly property alias model: taskModel
    readonly property bool hovering: hover.hovered

    width: parent ? parent.width : implicitWidth
    implicitHeight: content.implicitHeight + 24
    z: pickingDate ? 70 : 0

    BoardTaskModel {
        id: taskModel
        task: row.task
        store: row.store
    }
    HoverHandler {
        id: hover
    }

    component DateLabel: Rectangle {
        implicitWidth: dateRow.implicitWidth + 16
        implicitHeight: 20
        radius: 3
        color: row.overdue ? Qt.alpha(Proto.trim, 0.14) : Qt.alpha(Proto.ink, 0.06)
        readonly property color tint: row.overdue ? Proto.trim : Proto.ink2
        Row {
            id: dateRow
            anchors.centerIn: parent
            spacing: 5
            SymbolImage {
                anchors.verticalCenter: parent.verticalCenter
                name: taskModel.own ? "calendar" : "eye"
                pointSize: 9
                weight: Font.Medium
                color: parent.parent.tint
            }
            Text {
                objectName: row.objectName + ".dayText"
                anchors.verticalCenter: parent.verticalCenter
                text: taskModel.dayText
                font: SorvelDesign.tracked(Proto.sans(10, Font.DemiBold), 1.2)
                color: parent.parent.tint
            }
        }
    }
    component OwnerLabel: Row {
        spacing: 5
        VoicePip {
            anchors.verticalCenter: parent.verticalCenter
            height: 9
            color: row.task.ownerID === -1 ? Proto.ink2 : row.task.ownerColor
        }
        Text {
            objectName: row.objectName + ".owner"
            anchors.verticalCenter: parent.verticalCenter
            text: row.task.ownerName
            textFormat: Text.PlainText
            font: Proto.sans(11)
            color: Proto.ink3
        }
    }
    component SourceButton: ProtoButton {
        id: source
        objectName: row.objectName + ".source"
        pressScale: 0.97
        enabled: taskModel.hasEntry
        onClicked: taskModel.openSource()
        Row {
            spacing: 4
            SymbolImage {
                anchors.verticalCenter: parent.verticalCenter
                name: "waveform"
                pointSize: 8
                weight: Font.Medium
                color: row.hovering ? Proto.ink2 : Proto.ink3
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: taskModel.sourceTitle
                textFormat: Text.PlainText
                font: Proto.sans(11)
                color: row.hovering ? Proto.ink2 : Proto.ink3
            }
        }
        Tip {
            text: taskModel.hasEntry ? "Открыть встречу" : ""
            visible: taskModel.hasEntry
        }
    }

    RowLayout {
        id: content
        y: 12
        width: parent.width
        spacing: row.compact ? 8 : 12

        ProtoButton {
            objectName: row.objectName + ".check"
            Layout.alignment: Qt.AlignTop
            pressScale: 0.88
            implicitWidth: 20
            implicitHeight: 20
            Accessible.name: taskModel.checkLabel
            onClicked: taskModel.toggleDone()
            SymbolImage {
                anchors.centerIn: parent
                name: row.task.done ? "checkmark.square" : "square"
                pointSize: 14
                weight: Font.Light
                color: Proto.ink3
            }
            Tip {
                text: taskModel.checkTip
            }
        }
        Column {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 6

            Text {
                id: title
                objectName: row.objectName + ".title"
                width: parent.width
                text: row.task.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: row.compact ? 3 : 1000
                elide: row.compact ? Text.ElideRight : Text.ElideNone
                font: Proto.struck(Proto.sans(row.compact ? 13 : 15), row.task.done)
                lineHeightMode: Text.FixedHeight
                lineHeight: row.compact ? 17 + 2 : 20 + 3
                color: row.task.done ? Proto.ink3 : Proto.ink
                Tip {
                    text: row.compact ? row.task.title : ""
                    visible: row.compact
                }
            }
            // The wide form: owner, day, meeting on one line.
            Row {
                visible: !row.compact
                spacing: 8
                OwnerLabel {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !taskModel.own
                }
                ProtoButton {
                    id: wideDate
                    objectName: row.objectName + ".date"
                    anchors.verticalCenter: parent.verticalCenter
                    pressScale: 0.97
                    onClicked: row.pickingDate = true
                    DateLabel {}
                    Tip {
                        text: "Перенести"
                    }
                }
                SourceButton {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: row.task.source !== ""
                }
            }
            // The compact form: day and status wrapping, then owner and meeting on lines of their own.
            FlowLayout {
                visible: row.compact
                width: parent.width
                spacing: 6
                ProtoMenu {
                    id: compactDate
                    objectName: row.objectName + ".date"
                    items: [
                        MenuItem {
                            objectName: row.objectName + ".date.today"
                            title: "Сегодня"
                            action: function () {
                                taskModel.moveToday();
                            }
                        },
                        MenuItem {
                            objectName: row.objectName + ".date.tomorrow"
                            title: "Завтра"
                            action: function () {
                                taskModel.moveTomorrow();
                            }
                        },
                        MenuItem {
                            objectName: row.objectName + ".date.pick"
                            title: "Выбрать дату…"
                            icon: "calendar"
                            action: function () {
                                row.pickingDate = true;
                            }
                        }
                    ]
                    DateLabel {}
                    Tip {
                        text: "Перенести задачу"
                    }
                    MenuPanel {
                        open: row.compact && row.pickingDate
                        panelWidth: 268
                        onCloseRequested: row.pickingDate = false
                        DatePickerPanel {
                            initial: row.task.day
                            onPick: day => {
                                taskModel.moveTask(day);
                                row.pickingDate = false;
                            }
                            onClose: row.pickingDate = false
                        }
                    }
                }
                ProtoMenu {
                    objectName: row.objectName + ".status"
                    implicitHeight: 20
                    Accessible.name: "Статус задачи: " + taskModel.statusText
                    items: [
                        MenuItem {
                            objectName: row.objectName + ".status.todo"
                            title: "К выполнению"
                            icon: "square"
                            checked: !row.task.done && !row.task.inProgress
                            action: function () {
                                taskModel.setToDo();
                            }
                        },
                        MenuItem {
                            objectName: row.objectName + ".status.working"
                            title: "В работе"
                            icon: "clock"
                            checked: row.task.inProgress
                            action: function () {
                                taskModel.setInProgress();
                            }
                        },
                        MenuItem {
                            objectName: row.objectName + ".status.done"
                            title: "Выполнено"
                            icon: "checkmark.square"
                            checked: row.task.done
                            action: function () {
                                taskModel.setDone();
                            }
                        },
                        MenuItem {
                            objectName: row.objectName + ".status.remove"
                            title: "Убрать задачу"
                            icon: "trash"
                            destructive: true
                            action: function () {
                                taskModel.removeTask();
                            }
                        }
                    ]
                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4
                        Text {
                            objectName: row.objectName + ".statusText"
                            anchors.verticalCenter: parent.verticalCenter
                            text: taskModel.statusText
                            font: Proto.sans(10, Font.Medium)
                            color: row.task.inProgress ? Proto.ink2 : Proto.ink3
                        }
                        SymbolImage {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "chevron.down"
                            pointSize: 7
                            weight: Font.Medium
                            color: row.task.inProgress ? Proto.ink2 : Proto.ink3
                        }
                    }
                    Tip {
                        text: "Изменить статус задачи"
                    }
                }
            }
            OwnerLabel {
                visible: row.compact && !taskModel.own
            }
            SourceButton {
                visible: row.compact && row.task.source !== ""
            }
        }
        Item {
            visible: !row.compact
            Layout.minimumWidth: 10
            Layout.preferredWidth: 10
        }
        ProtoButton {
            objectName: row.objectName + ".remove"
            Layout.alignment: Qt.AlignTop
            visible: !row.compact && opacity > 0
            opacity: row.hovering ? 1 : 0
            Behavior on opacity {
                NumberAnimation {
                    duration: 150
                }
            }
            pressScale: 0.97
            implicitWidth: 24
            implicitHeight: 24
            Accessible.name: "Убрать из календаря"
            onClicked: taskModel.removeTask()
            SymbolImage {
                anchors.centerIn: parent
                name: "trash"
                pointSize: 11
                weight: Font.Light
                color: Proto.ink2
            }
            Tip {
                text: "Убрать из календаря"
            }
        }
    }
    Hair {
        anchors.bottom: parent.bottom
        width: parent.width
        color: Qt.alpha(Proto.hair, 0.5)
    }
    // The wide form's picker, under the day chip.
    Loader {
        active: !row.compact && row.pickingDate
        readonly property point under: wideDate.mapToItem(row, 0, wideDate.height)
        x: under.x
        y: under.y + 6
        sourceComponent: DatePickerPanel {
            initial: row.task.day
            onPick: day => {
                taskModel.moveTask(day);
                row.pickingDate = false;
            }
            onClose: row.pickingDate = false
        }
    }
}
