import QtQuick
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The question "С кем сейчас встреча?": choices of several people first, then single people, each
// a chip that ticks its people; "Готово · n" shows those ticked, "Не сейчас" puts it aside.
Item {
    id: view

    // A card map of AssistantViews.cards.
    property var card: ({})

    implicitHeight: column.implicitHeight + 20
    implicitWidth: 300

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: Qt.alpha(Proto.ink, 0.1)
    }

    ColumnLayout {
        id: column
        x: 13
        y: 10
        width: view.width - 26
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            SymbolImage {
                name: "questionmark.bubble"
                pointSize: 12
                color: Proto.trim
            }
            Text {
                objectName: "ask.title"
                Layout.fillWidth: true
                text: view.card.title || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Proto.sans(13, Font.DemiBold)
                color: Proto.ink
            }
            Text {
                Layout.leftMargin: 6
                text: view.card.clock || ""
                font: Proto.sans(11)
                color: Proto.ink3
            }
            ProtoButton {
                objectName: "ask.close"
                implicitWidth: 20
                implicitHeight: 20
                pressScale: 0.97
                Accessible.name: "Убрать карточку"
                onClicked: AssistantViews.dismiss(view.card.id)

                SymbolImage {
                    anchors.centerIn: parent
                    name: "xmark"
                    pointSize: 9
                    color: Proto.ink3
                }
            }
        }
        Text {
            Layout.fillWidth: true
            text: "Выбери одного или нескольких, или напиши имена внизу"
            wrapMode: Text.Wrap
            font: Proto.sans(12)
            color: Proto.ink3
        }
        Flow {
            objectName: "ask.groups"
            visible: AssistantViews.askGroups.length > 0
            Layout.fillWidth: true
            spacing: 6

            Repeater {
                model: AssistantViews.askGroups
                AgentChip {
                    required property var modelData
                    objectName: "ask.choice"
                    title: modelData.title
                    on: modelData.on
                    accent: true
                    onClicked: AssistantViews.toggleChoice(modelData.id)
                }
            }
        }
        Flow {
            objectName: "ask.singles"
            Layout.fillWidth: true
            spacing: 6

            Repeater {
                model: AssistantViews.askSingles
                AgentChip {
                    required property var modelData
                    objectName: "ask.choice"
                    title: modelData.title
                    on: modelData.on
                    onClicked: AssistantViews.toggleChoice(modelData.id)
                }
            }
        }
        RowLayout {
            Layout.topMargin: 2
            spacing: 6

            AgentChip {
                objectName: "ask.confirm"
                title: AssistantViews.chosenCount >= 0 ? AssistantViews.confirmTitle() : ""
                on: AssistantViews.chosenCount > 0
                accent: true
                enabled: AssistantViews.chosenCount > 0
                onClicked: AssistantViews.confirmWhom()
            }
            AgentChip {
                objectName: "ask.later"
                title: "Не сейчас"
                onClicked: AssistantViews.dismiss(view.card.id)
            }
        }
    }
}
