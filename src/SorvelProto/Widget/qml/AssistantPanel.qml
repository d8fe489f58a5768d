import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The assistant's area of the widget: a state row (tools while recording, the progress while
// processing, else the day's tasks), the card feed that follows its newest card within 36 points,
// the capture receipt and the composer.
ColumnLayout {
    id: panel

    // "top": the state row above the feed; "bottom": below the composer.
    property string anchor: "top"
    property bool showsStateRow: true
    property bool followsLatest: true
    readonly property var visibleCards: AssistantViews.panelCards

    objectName: "assistant.panel"
    spacing: 0

    onVisibleChanged: if (visible) AssistantViews.markSeen()
    Component.onCompleted: {
        if (visible)
            AssistantViews.markSeen();
        Qt.callLater(panel.scrollToLatest);
    }

    WidgetCardRows {
        id: shown
        cards: panel.visibleCards
    }

    function scrollToLatest() {
        if (followsLatest)
            feed.scrollToEnd();
    }

    Loader {
        active: panel.showsStateRow && panel.anchor === "top"
        visible: active
        Layout.fillWidth: true
        Layout.topMargin: 8
        Layout.preferredHeight: 34
        sourceComponent: stateRow
    }
    WidgetFollowingList {
        id: feed
        objectName: "panel.feed"
        Layout.fillWidth: true
        Layout.fillHeight: true
        contentHeight: column.implicitHeight + 20
        threshold: 36

        onMeasured: atEnd => panel.followsLatest = atEnd
        onContentHeightChanged: Qt.callLater(panel.scrollToLatest)

        ColumnLayout {
            id: column
            x: 12
            y: 10
            width: feed.width - 24
            spacing: 10

            Text {
                objectName: "panel.hintText"
                visible: panel.visibleCards.length === 0
                Layout.fillWidth: true
                Layout.topMargin: 10
                Layout.leftMargin: 2
                Layout.rightMargin: 2
                text: "Спроси про свои записи: кто что обещал, какие суммы называли, о чём договорились. Ответ придёт со ссылкой на место в записи. Созвон начался - сам покажу, кто на связи и что вы обещали друг другу."
                wrapMode: Text.Wrap
                lineHeightMode: Text.FixedHeight
                lineHeight: 21
                font: Proto.sans(14)
                color: Proto.ink3
            }
            Repeater {
                model: shown
                Loader {
                    id: entry
                    required property string cardID
                    readonly property var card: shown.byID[cardID] || ({})
                    Layout.fillWidth: true
                    sourceComponent: card.kind === "question" ? questionView : card.kind === "ask" ? askView : cardView
                    onLoaded: item.card = Qt.binding(() => entry.card)
                }
            }
            ThinkingBubble {
                visible: AssistantViews.asking
            }
        }
    }
    Connections {
        target: AssistantViews
        function onCardsChanged() {
            Qt.callLater(panel.scrollToLatest);
        }
        function onAskingChanged() { Qt.callLater(panel.scrollToLatest); }
    }
    WidgetCaptureReceipt {
        visible: panel.showsStateRow && RecordingState.hasShot
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.topMargin: 6
        Layout.bottomMargin: 6
    }
    WidgetComposer {
        Layout.fillWidth: true
        Layout.topMargin: 6
    }
    Loader {
        active: panel.showsStateRow && panel.anchor === "bottom"
        visible: active
        Layout.fillWidth: true
        Layout.bottomMargin: 8
        Layout.preferredHeight: 34
        sourceComponent: stateRow
    }

    Component {
        id: questionView
        QuestionBubble {
            property var card
            text: card ? card.text : ""
        }
    }
    Component {
        id: askView
        AskCardView {}
    }
    Component {
        id: cardView
        AgentCardView {
            onClose: AssistantViews.dismiss(card.id)
        }
    }
    Component {
        id: stateRow
        Item {
            objectName: "panel.stateRow"

            RowLayout {
                objectName: "panel.tools"
                visible: RecordingState.isRecording
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                spacing: 8

                AgentToolButton {
                    objectName: "panel.tools.mark"
                    title: "Важное"
                    symbol: "bookmark.fill"
                    accent: true
                    onClicked: AssistantViews.markMoment()
                }
                AgentToolButton {
                    objectName: "panel.tools.shot"
                    title: "Скриншот"
                    symbol: "camera.viewfinder"
                    onClicked: AssistantViews.shoot()
                }
                Item {
                    Layout.fillWidth: true
                }
                Text {
                    objectName: "panel.tools.marks"
                    text: RecordingState.markCountText
                    font: Proto.sans(12)
                    color: Proto.ink3
                }
            }
            WidgetProgress {
                visible: !RecordingState.isRecording && ProcessingState.active
                anchors.left: parent.left
                anchors.leftMargin: 14
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                objectName: "panel.idle"
                visible: !RecordingState.isRecording && !ProcessingState.active
                anchors.left: parent.left
                anchors.leftMargin: 14
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                text: AssistantViews.tasksRevision >= 0 ? AssistantViews.idleLine() : ""
                font: Proto.sans(12)
                color: Proto.ink3
                elide: Text.ElideRight
            }
        }
    }
}
