import QtQuick
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design
import Sorvel.Proto.Playback

// The record screen: header, hairline, find bar, the chosen tab's content (or the speakers panel),
// the playback area and the marks strip, with the share sheet over all. The root keeps one screen
// per route and lane filter and hands it the current record, so its view state carries over.
Item {
    id: page

    objectName: "detailScreen"

    property int itemID: AppState.currentID
    // AppState.tab, two-way.
    property string tab: AppState.tab
    onTabChanged: if (AppState.tab !== tab) AppState.tab = tab
    Connections {
        target: AppState
        function onTabChanged() {
            page.tab = AppState.tab;
        }
    }

    property bool speakersOpen: false
    property bool sharing: false
    readonly property alias detailState: detail
    readonly property bool isRecording: detail.kind === "recording"
    // The height of the bars under the content: a notice at the bottom of the window keeps above
    // them; and of the band the scroll hint shows in, in the middle of the screen.
    readonly property real bottomBars: playbackArea.height + marks.height
    readonly property real hintBand: hint.visibleHint ? content.hintBand : 0

    DetailState {
        id: detail
        itemID: page.itemID
    }
    SmoothScrollTicker {
        id: ticker
        step: 62
        minimumInterval: 0.045
    }

    Rectangle {
        anchors.fill: parent
        color: Proto.read
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        DetailHeader {
            id: header
            z: 30
            Layout.fillWidth: true
            screen: page
        }
        Hair {
            Layout.fillWidth: true
            color: Proto.hair
        }
        FindReplaceBar {
            objectName: "detail.findBar"
            Layout.fillWidth: true
            visible: page.isRecording && page.tab === "transcript" && TranscriptEdit.findOpen
            find: TranscriptEdit.find
            replace: TranscriptEdit.replace
            matches: TranscriptEdit.matchCount
            onFindEdited: text => TranscriptEdit.find = text
            onReplaceEdited: text => TranscriptEdit.replace = text
            onReplaceAll: TranscriptEdit.replaceAll()
            onClose: TranscriptEdit.findOpen = false
        }
        LimitHint {
            Layout.fillWidth: true
            visible: page.tab === "summary" && text !== ""
        }
        Item {
            id: content
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            NoteBody {
                anchors.fill: parent
                visible: page.tab === "note" && !page.speakersOpen
                itemID: page.itemID
            }
            // Content longer than the area keeps a band at the bottom for the scroll hint, so the
            // hint never lies over a line. It is measured on the whole area, not on the view it
            // shortens.
            readonly property real hintBand: view && view.contentHeight > content.height ? hint.implicitHeight : 0
            readonly property bool transcriptShown: !page.speakersOpen && page.tab === "transcript"
            // The scroll view shown: the transcript's list or the other tabs' content.
            readonly property Item view: transcriptShown ? transcriptView.item : scrolling.item
            Loader {
                id: scrolling
                objectName: "detail.content"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                height: parent.height - content.hintBand
                clip: true
                active: !(page.tab === "note" && !page.speakersOpen) && !content.transcriptShown
                sourceComponent: otherBody
            }
            // The transcript's list is built when it first shows and kept while the screen lives:
            // coming back from another tab finds its rows as they were, not built again.
            Loader {
                id: transcriptView
                property bool shownOnce: false
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                height: parent.height - content.hintBand
                clip: true
                visible: content.transcriptShown
                active: shownOnce || content.transcriptShown
                onActiveChanged: if (active)
                    shownOnce = true
                Component.onCompleted: if (active)
                    shownOnce = true
                sourceComponent: transcriptBody
            }
            ScrollTracker {
                id: scroll
                contentHeight: content.view ? content.view.contentHeight : 0
                viewHeight: content.view ? content.view.height : 0
                offset: content.view ? content.view.contentY - content.view.originY : 0
                property real lastOffset: 0
                onOffsetChanged: {
                    ticker.offsetChanged(lastOffset, offset);
                    lastOffset = offset;
                }
            }
            ScrollHint {
                id: hint
                objectName: "detail.scrollHint"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                visibleHint: scroll.overflows && !scroll.atBottom
                onAction: if (content.view) content.view.scrollToEnd()
            }
        }
        Loader {
            id: playbackArea
            objectName: "detail.playbackArea"
            Layout.fillWidth: true
            readonly property string area: detail.playbackArea

            TourAnchor {
                name: playbackArea.item ? "player" : ""
            }
            sourceComponent: {
                switch (area) {
                case "reading":
                    return readingBar;
                case "player":
                    return playerBar;
                case "fallback":
                    return fallbackBar;
                case "opening":
                    return openingRow;
                case "missingFile":
                    return missingRow;
                default:
                    return null;
                }
            }
        }
        MarksStrip {
            id: marks
            objectName: "detail.marks"
            Layout.fillWidth: true
            item: page.itemID
        }
    }

    Loader {
        active: page.sharing
        sourceComponent: ShareSheet {
            parent: page
            itemID: page.itemID
            onDismiss: page.sharing = false
        }
    }

    Component {
        id: transcriptBody
        TranscriptBody {
            itemID: page.itemID
        }
    }
    Component {
        id: otherBody
        Flickable {
            id: flick
            contentWidth: width
            contentHeight: column.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            function scrollToEnd() {
                flick.contentY = Math.max(0, flick.contentHeight - flick.height);
            }
            Behavior on contentY {
                enabled: false
            }
            ReadingColumn {
                width: flick.width
                height: column.implicitHeight
                Column {
                    id: column
                    width: parent.width
                    Item {
                        width: 1
                        height: page.speakersOpen ? 8 : 0
                    }
                    Loader {
                        width: parent.width
                        sourceComponent: page.speakersOpen ? speakersPanel : summaryBody
                    }
                    Item {
                        objectName: "низ"
                        width: 1
                        height: 64
                    }
                }
            }
        }
    }
    Component {
        id: speakersPanel
        SpeakersPanel {
            itemID: page.itemID
        }
    }
    Component {
        id: summaryBody
        SummaryBody {
            itemID: page.itemID
        }
    }
    Component {
        id: playerBar
        PlaybackBar {
            objectName: "detail.playerBar"
            shares: detail.shares
            playing: Playback.playing
            position: Playback.clockText(Playback.positionSecond)
            total: Playback.clockText(Playback.duration)
            progress: Playback.fraction
            hasRate: true
            rateClickable: true
            rate: detail.rateText
            activeActionLabel: "Пауза"
            onToggle: detail.togglePlayer()
            onRateClicked: Playback.cycleRate()
            onSeek: fraction => Playback.fraction = fraction
        }
    }
    Component {
        id: readingBar
        PlaybackBar {
            objectName: "detail.readingBar"
            shares: []
            playing: Speech.speaking
            position: Speech.elapsedText
            total: Speech.estimateText
            progress: Speech.fraction
            activeActionLabel: "Остановить чтение"
            closable: true
            onToggle: Speech.toggle()
            onClose: Speech.stop()
        }
    }
    Component {
        id: fallbackBar
        PlaybackBar {
            objectName: "detail.fallbackBar"
            shares: detail.shares
            playing: AppState.playing
            position: AppState.positionText
            total: detail.duration
            progress: AppState.playProgress
            activeActionLabel: "Пауза"
            onToggle: detail.toggleFallback()
            onSeek: fraction => AppState.playProgress = fraction
        }
    }
    Component {
        id: openingRow
        PlaybackNote {
            objectName: "detail.openingRow"
            busy: true
            text: "Открываю запись…"
            tone: Proto.ink2
        }
    }
    Component {
        id: missingRow
        PlaybackNote {
            objectName: "detail.missingFileRow"
            symbol: "waveform.slash"
            text: "Файла записи нет - остались расшифровка и саммари"
            tone: Proto.ink3
        }
    }
}
