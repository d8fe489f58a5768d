import QtQuick
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The summary tab: the record's server summary with its main text, key points, decisions and tasks,
// or the introduction's sample summary, or the state of a build (not built, building, failed), or
// the card of an account that works without the server, or the card of an exhausted usage window.
// What shows is decided in C++ (SummaryTab); the tab is padded by 28 on every side.
Item {
    id: body

    property int itemID

    objectName: "detail.summaryBody"
    implicitHeight: content.implicitHeight + 56
    readonly property alias summaryTab: tab

    SummaryTab {
        id: tab
        itemID: body.itemID
    }

    Loader {
        id: content
        objectName: "summary.content"
        x: 28
        y: 28
        width: body.width - 56
        sourceComponent: {
            switch (tab.view) {
            case "limit":
                return limitCard;
            case "account":
                return accountCard;
            case "building":
                return buildingView;
            case "failed":
                return failedView;
            case "notBuilt":
                return notBuiltView;
            case "server":
                return serverView;
            default:
                return sampleView;
            }
        }
    }

    component Gap: Item {
        property real size
        width: 1
        height: size
    }
    component BuildButton: ProtoButton {
        id: build
        property string title
        property SummaryTab tab
        pressScale: 0.97
        leftPadding: 18
        rightPadding: 18
        implicitHeight: 38
        background: Rectangle {
            radius: 4
            color: Proto.ink
        }
        Text {
            anchors.centerIn: parent
            text: build.title
            font: SorvelDesign.tracked(Proto.sans(11, Font.DemiBold), 1.6)
            color: Proto.onLight
        }
        onClicked: build.tab.startBuild()
    }
    component Actions: Row {
        id: actions
        property SummaryTab tab
        spacing: 8
        SummaryAction {
            objectName: "summary.edit"
            title: "Править"
            symbol: "pencil"
            onClicked: actions.tab.edit()
        }
        SummaryAction {
            objectName: "summary.rebuild"
            title: "Собрать заново"
            symbol: "arrow.clockwise"
            onClicked: actions.tab.startBuild()
        }
        SummaryAction {
            objectName: "summary.copy"
            title: "Скопировать"
            symbol: "doc.on.doc"
            onClicked: actions.tab.copy()
        }
        SummaryAction {
            objectName: "summary.read"
            visible: actions.tab.readsAloud
            title: "Прочитать"
            symbol: "speaker.wave.2"
            onClicked: actions.tab.read()
        }
    }
    // The task rows of the summary (and the hand-added ones after them), then the add line.
    component Tasks: Column {
        id: tasks
        property SummaryTab tab
        width: parent.width
        Repeater {
            model: tasks.tab.tasks
            MeetingTaskRow {
                required property var modelData
                required property int index
                objectName: "summary.task." + index
                itemID: tasks.tab.itemID
                meeting: tasks.tab.title
                text: modelData.text
                assignee: modelData.assignee
                dueText: modelData.dueText
            }
        }
        AddMeetingTask {
            objectName: "summary.addTask"
            itemID: tasks.tab.itemID
            meeting: tasks.tab.title
        }
    }

    Component {
        id: limitCard
        LimitFork {
            objectName: "summary.view.limit"
        }
    }
    Component {
        id: accountCard
        NeedsAccount {
            objectName: "summary.view.account"
            action: "собрать саммари своей записи"
            because: "Расшифровка идёт на этом компьютере, а саммари собирает сервер: ему нужен текст встречи и модель, которой здесь нет. Саммари записи-знакомства можно посмотреть прямо сейчас."
        }
    }
    Component {
        id: buildingView
        Column {
            objectName: "summary.view.building"
            topPadding: 8
            spacing: 14
            Text {
                objectName: "summary.step"
                width: parent.width
                text: tab.step
                wrapMode: Text.Wrap
                font: Proto.sans(20, Font.Medium)
                color: Proto.ink
            }
            Item {
                width: parent.width
                height: 2
                Rectangle {
                    anchors.fill: parent
                    color: Proto.hair
                }
                CreepingLine {
                    objectName: "summary.creeping"
                    visible: tab.progress < 0
                    anchors.fill: parent
                    color: Proto.trim
                }
                Rectangle {
                    visible: tab.progress >= 0
                    height: 2
                    width: parent.width * Math.max(0, tab.progress) / 100
                    color: Proto.trim
                }
            }
            RowLayout {
                width: parent.width
                spacing: 10
                Text {
                    objectName: "summary.progress"
                    text: tab.progress < 0 ? "идёт" : tab.progress + "%"
                    font: Proto.sans(13, Font.Medium)
                    color: Proto.trim
                }
                Text {
                    text: "Расшифровка уже готова, её можно читать прямо сейчас"
                    font: Proto.sans(12)
                    color: Proto.ink3
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                SummaryAction {
                    objectName: "summary.cancel"
                    visible: tab.cancellable
                    title: "Отменить"
                    symbol: "xmark"
                    onClicked: tab.cancelBuild()
                }
            }
        }
    }
    Component {
        id: failedView
        Column {
            objectName: "summary.view.failed"
            topPadding: 8
            spacing: 12
            Row {
                spacing: 8
                SymbolImage {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "exclamationmark.triangle"
                    pointSize: 12
                    weight: Font.Medium
                    color: Proto.trim
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "САММАРИ НЕ СОБРАЛОСЬ"
                    font: SorvelDesign.tracked(Proto.sans(10, Font.DemiBold), 1.4)
                    color: Proto.trim
                }
            }
            Text {
                objectName: "summary.failure"
                width: parent.width
                text: tab.failure
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Proto.sans(16)
                color: Proto.ink
            }
            Column {
                topPadding: 2
                BuildButton {
                    tab: body.summaryTab
                    objectName: "summary.retry"
                    title: "ПОВТОРИТЬ"
                }
            }
        }
    }
    Component {
        id: notBuiltView
        Column {
            objectName: "summary.view.notBuilt"
            topPadding: 8
            spacing: 12
            Text {
                text: "AI-саммари ещё не собрано"
                font: Proto.sans(20, Font.Medium)
                color: Proto.ink
            }
            Text {
                width: Math.min(480, parent.width)
                text: "AI соберёт главное, решения и задачи по этой расшифровке. Текст обрабатывается на сервере, аудио остаётся на этом компьютере. Сбор обычно занимает около минуты."
                wrapMode: Text.Wrap
                font: Proto.sans(14)
                lineHeightMode: Text.FixedHeight
                lineHeight: 19 + 4
                color: Proto.ink2
            }
            Column {
                topPadding: 2
                BuildButton {
                    tab: body.summaryTab
                    objectName: "summary.build"
                    title: "СОБРАТЬ AI-САММАРИ"
                }
            }
        }
    }
    Component {
        id: serverView
        Column {
            objectName: "summary.view.server"
            Actions {
                tab: body.summaryTab
            }
            Column {
                width: parent.width
                visible: tab.showsMain
                Gap {
                    size: 22
                }
                SectionLabel {
                    text: "Главное"
                }
                SummaryMain {
                    item: body.itemID
                    original: tab.original
                }
            }
            Column {
                width: parent.width
                visible: tab.keyPoints.length > 0
                Gap {
                    size: 30
                }
                SectionLabel {
                    text: "Ключевое"
                }
                Repeater {
                    model: tab.keyPoints
                    ServerPoint {
                        required property string modelData
                        text: modelData
                    }
                }
            }
            Column {
                width: parent.width
                visible: tab.decisions.length > 0
                Gap {
                    size: 30
                }
                SectionLabel {
                    text: "Решения"
                }
                Repeater {
                    model: tab.decisions
                    ServerPoint {
                        required property string modelData
                        text: modelData
                    }
                }
            }
            Gap {
                size: 30
            }
            SectionLabel {
                text: "Задачи"
            }
            Tasks {
                tab: body.summaryTab
            }
            Gap {
                size: 28
            }
            Hair {
                width: parent.width
                color: Proto.hair
            }
            Gap {
                size: 14
            }
            Text {
                width: parent.width
                text: "Саммари собрал сервер по расшифровке. Аудио с этого компьютера не уезжало."
                wrapMode: Text.Wrap
                font: Proto.sans(12)
                lineHeightMode: Text.FixedHeight
                lineHeight: 16 + 3
                color: Proto.ink3
            }
        }
    }
    Component {
        id: sampleView
        Column {
            objectName: "summary.view.sample"
            Actions {
                tab: body.summaryTab
            }
            Gap {
                size: 22
            }
            SectionLabel {
                text: "Главное"
            }
            SummaryMain {
                item: body.itemID
                original: tab.original
            }
            Gap {
                size: 30
            }
            SectionLabel {
                text: "Решения"
            }
            Repeater {
                model: SummaryPoints.decisions
                SummaryPointRow {
                    required property var modelData
                    required property int index
                    point: modelData
                    rowIndex: index
                }
            }
            Gap {
                size: 30
            }
            SectionLabel {
                text: "Задачи"
            }
            Tasks {
                tab: body.summaryTab
            }
            Gap {
                size: 28
            }
            Hair {
                width: parent.width
                color: Proto.hair
            }
            Gap {
                size: 14
            }
            RowLayout {
                width: parent.width
                spacing: 6
                Text {
                    text: "Саммари собрала нейросеть, в нём бывают ошибки. Каждый таймкод открывает расшифровку в этом месте."
                    wrapMode: Text.Wrap
                    font: Proto.sans(12)
                    lineHeightMode: Text.FixedHeight
                    lineHeight: 16 + 3
                    color: Proto.ink3
                    Layout.fillWidth: true
                }
                Text {
                    objectName: "summary.editCount"
                    visible: tab.editCount > 0
                    text: "· правил вручную: " + tab.editCount
                    font: Proto.sans(12)
                    color: Proto.trim
                }
            }
        }
    }
}
