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
    readonly property var cardsByID: {
        const found = {};
        for (const card of visibleCards)
            found[card.id] = card;
        return found;
    }

    objectName: "assistant.panel"
    spacing: 0

    onVisibleChanged: if (visible) AssistantViews.markSeen()
    Component.onCompleted: {
        syncShown();
        if (visible)
            AssistantViews.markSeen();
        Qt.callLater(panel.scrollToLatest);
    }

    // The drawn cards by id, changed in place, so a new card leaves the others' views (and the
    // scroll position) as they are.
    function syncShown() {
        const ids = visibleCards.map(card => card.id);
        for (let i = shown.count - 1; i >= 0; --i)
            if (ids.indexOf(shown.get(i).cardID) < 0)
                shown.remove(i);
        for (let i = 0; i < ids.length; ++i) {
            if (i < shown.count && shown.get(i).cardID === ids[i])
                continue;
            shown.insert(i, {cardID: ids[i]});
        }
        while (shown.count > ids.length)
            shown.remove(shown.count - 1);
    }

    ListModel {
        id: shown
    }

    function scrollToLatest() {
        if (!followsLatest)
            return;
        if (SorvelDesign.reduceMotion)
            feed.contentY = Math.max(0, feed.contentHeight - feed.height);
        else
            settle.restart();
    }

    Loader {
        active: panel.showsStateRow && panel.anchor === "top"
        visible: active
        Layout.fillWidth: true
        Layout.topMargin: 8
        Layout.preferredHeight: 34
        sourceComponent: stateRow
    }
    Flickable {
        id: feed
        objectName: "panel.feed"
        Layout.fillWidth: true
        Layout.fillHeight: true
        contentWidth: width
        contentHeight: column.implicitHeight + 20
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        // Where the list last was: a move up while it settles is the user's, and stops it there.
        property real lastY: 0

        function measure() {
            panel.followsLatest = contentY + height >= contentHeight - 36;
        }

        onContentYChanged: {
            const up = contentY < lastY - 0.5;
            lastY = contentY;
            if (settle.running) {
                if (!up)
                    return;
                settle.stop();
            }
            measure();
        }
        onContentHeightChanged: Qt.callLater(panel.scrollToLatest)

        NumberAnimation {
            id: settle
            onFinished: feed.measure()
            target: feed
            property: "contentY"
            to: Math.max(0, feed.contentHeight - feed.height)
            duration: 150
            easing.type: Easing.OutQuad
        }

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
                    readonly property var card: panel.cardsByID[cardID] || ({})
                    Layout.fillWidth: true
                    sourceComponent: card.kind === "question" ? questionView : cardView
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
            panel.syncShown();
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
