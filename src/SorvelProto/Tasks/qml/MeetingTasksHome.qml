import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design
import Sorvel.Proto.Playback

// The home page's task block: the open tasks of the task calendar by when they are due, two rows
// a group until "Показать ещё", and the done ones folded under "Выполнено". The groups follow the
// day (MeetingTasksHomeModel); the rows act themselves. Nothing of it is stored.
Column {
    id: home

    objectName: "meetingTasksHome"

    property bool expanded: false
    property bool showCompleted: false
    readonly property alias model: homeModel

    width: parent ? parent.width : implicitWidth

    MeetingTasksHomeModel {
        id: homeModel
    }

    component Gap: Item {
        property real size
        width: 1
        height: size
    }

    Item {
        x: 28
        width: parent.width - 56
        height: 18
    }
    Hair {
        x: 28
        width: parent.width - 56
        color: Qt.alpha(Proto.hair, Proto.hair.a * 0.5)
    }
    Gap {
        size: 22
    }
    Row {
        x: 28
        spacing: 8
        SectionLabel {
            anchors.verticalCenter: parent.verticalCenter
            width: implicitWidth
            text: "Задачи со встреч"
        }
        Text {
            objectName: "meetingTasksHome.count"
            anchors.verticalCenter: parent.verticalCenter
            text: homeModel.openCount
            font: Proto.sans(11)
            color: Proto.ink3
        }
    }
    Gap {
        size: 10
    }
    Text {
        objectName: "meetingTasksHome.none"
        x: 28
        width: parent.width - 56
        visible: homeModel.groups.length === 0
        text: homeModel.completed.length > 0 ? "Все задачи выполнены." : "Задачи появятся после разбора встречи."
        wrapMode: Text.Wrap
        font: Proto.sans(12)
        color: Proto.ink3
        bottomPadding: 10
    }
    Repeater {
        model: homeModel.groups
        Column {
            id: group
            required property var modelData
            required property int index
            objectName: "meetingTasksHome.group." + index
            x: 28
            width: home.width - 56
            Gap {
                size: 12
            }
            Item {
                width: parent.width
                height: heading.implicitHeight
                Text {
                    id: heading
                    objectName: "meetingTasksHome.group." + group.index + ".title"
                    text: group.modelData.title
                    font: Proto.sans(12, Font.Medium)
                    color: group.modelData.overdue ? Proto.trim : Proto.ink2
                }
                Text {
                    anchors.right: parent.right
                    anchors.verticalCenter: heading.verticalCenter
                    text: group.modelData.count
                    font: Proto.sans(11)
                    color: Proto.ink3
                }
            }
            Repeater {
                model: home.expanded ? group.modelData.tasks : group.modelData.tasks.slice(0, 2)
                BoardTask {
                    required property var modelData
                    required property int index
                    objectName: "meetingTasksHome.group." + group.index + ".task." + index
                    width: group.width
                    task: modelData
                    overdue: group.modelData.overdue
                    compact: true
                }
            }
        }
    }
    Column {
        x: 28
        visible: homeModel.hiddenCount > 0
        Gap {
            size: 8
        }
        CapsButton {
            objectName: "meetingTasksHome.more"
            kind: "quiet"
            title: home.expanded ? "Свернуть" : "Показать ещё " + homeModel.hiddenCount
            onClicked: {
                home.expanded = !home.expanded;
                Sounds.tap("swipe_left");
            }
        }
    }
    Column {
        x: 28
        width: parent.width - 56
        visible: homeModel.completed.length > 0
        ProtoButton {
            id: doneToggle
            objectName: "meetingTasksHome.completedToggle"
            width: parent.width
            pressScale: 0.97
            topPadding: 12
            bottomPadding: 12
            onClicked: home.showCompleted = !home.showCompleted
            Row {
                spacing: 6
                SymbolImage {
                    objectName: "meetingTasksHome.completedChevron"
                    anchors.verticalCenter: parent.verticalCenter
                    name: home.showCompleted ? "chevron.down" : "chevron.right"
                    pointSize: 9
                    weight: Font.Medium
                    color: Proto.ink3
                }
                Text {
                    objectName: "meetingTasksHome.completedTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Выполнено " + homeModel.completed.length
                    font: Proto.sans(12)
                    color: Proto.ink3
                }
            }
        }
        // Built only while unfolded.
        Loader {
            objectName: "meetingTasksHome.completed"
            width: parent.width
            active: home.showCompleted
            sourceComponent: Column {
                width: parent ? parent.width : 0
                Repeater {
                    model: homeModel.completed
                    BoardTask {
                        required property var modelData
                        required property int index
                        objectName: "meetingTasksHome.done." + index
                        width: parent.width
                        task: modelData
                        overdue: false
                        compact: true
                    }
                }
            }
        }
    }
}
