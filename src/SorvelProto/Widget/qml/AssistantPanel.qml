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
        fades: panel.visible && !SorvelDesign.reduceMotion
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
            objectName: "panel.column"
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
                    required property bool entering
                    required property bool leaving
                    readonly property var current: shown.byID[cardID]
                    property var last: null
                    // A leaving card is drawn as it last was while it fades out.
                    readonly property var card: current || last || ({})
                    objectName: "panel.card"
                    Layout.fillWidth: true
                    enabled: !leaving
                    transformOrigin: Item.Bottom
                    transform: Translate {
                        id: lift
                    }
                    sourceComponent: card.kind === "question" ? questionView : card.kind === "ask" ? askView : cardView
                    onLoaded: item.card = Qt.binding(() => entry.card)
                    onCurrentChanged: if (current) last = current
                    onLeavingChanged: if (leaving) depart.start()
                    Component.onCompleted: {
                        last = current || null;
                        if (entering)
                            arrive.start();
                    }

                    // It grows from 0.97 at its bottom edge, fading in and rising from below.
                    ParallelAnimation {
                        id: arrive
                        WidgetSpring { target: entry; property: "scale"; from: 0.97; to: 1; response: 0.38; dampingFraction: 0.86 }
                        WidgetSpring { target: entry; property: "opacity"; from: 0; to: 1; response: 0.38; dampingFraction: 1 }
                        WidgetSpring { target: lift; property: "y"; from: entry.height; to: 0; response: 0.38; dampingFraction: 0.86 }
                    }
                    SequentialAnimation {
                        id: depart
                        ScriptAction { script: arrive.complete() }
                        WidgetSpring { target: entry; property: "opacity"; to: 0; response: 0.38; dampingFraction: 1 }
                        ScriptAction { script: shown.leave(entry.cardID) }
                    }
                }
            }
            ThinkingBubble {
                objectName: "panel.thinking"
                opacity: AssistantViews.asking ? 1 : 0
                visible: opacity > 0
                Behavior on opacity {
                    enabled: shown.fades
                    WidgetSpring { response: 0.25 }
                }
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
            state: RecordingState.isRecording ? "tools" : ProcessingState.active ? "progress" : "idle"

            states: [
                State { name: "tools"; PropertyChanges { target: tools; opacity: 1 } },
                State { name: "progress"; PropertyChanges { target: progress; opacity: 1 } },
                State { name: "idle"; PropertyChanges { target: idle; opacity: 1 } }
            ]
            // Only a recording's start or end cross-fades the row: the tools come or go.
            transitions: [
                Transition {
                    from: "tools"
                    enabled: !SorvelDesign.reduceMotion
                    WidgetSpring { property: "opacity"; response: 0.25 }
                },
                Transition {
                    to: "tools"
                    enabled: !SorvelDesign.reduceMotion
                    WidgetSpring { property: "opacity"; response: 0.25 }
                }
            ]

            RowLayout {
                id: tools
                objectName: "panel.tools"
                opacity: 0
                visible: opacity > 0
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
                id: progress
                opacity: 0
                visible: opacity > 0
                anchors.left: parent.left
                anchors.leftMargin: 14
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                id: idle
                objectName: "panel.idle"
                opacity: 0
                visible: opacity > 0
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
