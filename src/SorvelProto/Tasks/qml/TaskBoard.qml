import QtQuick
import QtQuick.Controls.Basic
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The record pane while no record is open: the user's open tasks of the task calendar by day,
// other people's tasks on control and how many are done, or, with no open task at all, the
// invitation to pick a record. What it lists is TaskBoardModel's; the rows act themselves.
Rectangle {
    id: board

    objectName: "taskBoard"
    color: Proto.read

    readonly property alias model: boardModel

    TaskBoardModel {
        id: boardModel
    }

    component Gap: Item {
        property real size
        width: 1
        height: size
    }

    Flickable {
        objectName: "taskBoard.page"
        anchors.fill: parent
        visible: !boardModel.empty
        contentHeight: page.implicitHeight + 44 + 60
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AlwaysOn
        }

        Column {
            id: page
            x: 48
            y: 44
            width: Math.min(720, board.width - 96)

            Text {
                text: "ЗАДАЧИ СО ВСТРЕЧ"
                font: SorvelDesign.tracked(Proto.sans(10, Font.DemiBold), 1.8)
                color: Proto.ink3
            }
            Gap {
                size: 8
            }
            Text {
                objectName: "taskBoard.headline"
                width: parent.width
                text: boardModel.headline
                wrapMode: Text.Wrap
                font: Proto.sans(26, Font.Medium)
                color: Proto.ink
            }
            Gap {
                size: 8
            }
            Text {
                width: Math.min(520, parent.width)
                text: "Твои задачи стоят в календаре, чужие - на контроле. Галочка, перенос и «убрать» работают и здесь, и в разборе встречи."
                wrapMode: Text.Wrap
                font: Proto.sans(13)
                lineHeightMode: Text.FixedHeight
                lineHeight: 17 + 4
                color: Proto.ink2
            }
            Repeater {
                model: boardModel.sections
                Column {
                    id: section
                    required property var modelData
                    required property int index
                    objectName: "taskBoard.section." + index
                    width: page.width
                    Gap {
                        size: 28
                    }
                    SectionLabel {
                        objectName: "taskBoard.section." + section.index + ".title"
                        text: section.modelData.title
                    }
                    Repeater {
                        model: section.modelData.tasks
                        BoardTask {
                            required property var modelData
                            required property int index
                            objectName: "taskBoard.section." + section.index + ".task." + index
                            width: page.width
                            task: modelData
                            overdue: section.modelData.overdue
                            compact: false
                        }
                    }
                }
            }
            Column {
                objectName: "taskBoard.control"
                width: parent.width
                visible: boardModel.control.length > 0
                Gap {
                    size: 28
                }
                SectionLabel {
                    text: "На контроле"
                }
                Gap {
                    size: 4
                }
                Text {
                    text: "Чужие задачи, о которых ты решил спросить в срок."
                    font: Proto.sans(12)
                    color: Proto.ink3
                }
                Repeater {
                    model: boardModel.control
                    BoardTask {
                        required property var modelData
                        required property int index
                        objectName: "taskBoard.control.task." + index
                        width: page.width
                        task: modelData.task
                        overdue: modelData.overdue
                        compact: false
                    }
                }
            }
            Column {
                width: parent.width
                visible: boardModel.doneCount > 0
                Gap {
                    size: 28
                }
                Hair {
                    color: Proto.hair
                }
                Gap {
                    size: 14
                }
                Text {
                    objectName: "taskBoard.done"
                    width: parent.width
                    text: "Сделано: " + boardModel.doneCount + ". Сделанные остаются в календаре на своём дне."
                    wrapMode: Text.Wrap
                    font: Proto.sans(12)
                    color: Proto.ink3
                }
            }
        }
    }

    Column {
        objectName: "taskBoard.empty"
        anchors.centerIn: parent
        visible: boardModel.empty
        spacing: 10
        SymbolImage {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "waveform"
            pointSize: 28
            weight: Font.ExtraLight
            color: Proto.ink3
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Выбери запись слева"
            font: Proto.sans(20, Font.Medium)
            color: Proto.ink
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 360
            horizontalAlignment: Text.AlignHCenter
            text: "Здесь будет расшифровка с именами и таймкодами, а под ней плеер. Когда встреча разобрана, сюда приходят задачи с неё."
            wrapMode: Text.Wrap
            font: Proto.sans(13)
            lineHeightMode: Text.FixedHeight
            lineHeight: 17 + 3
            color: Proto.ink3
        }
    }
}
