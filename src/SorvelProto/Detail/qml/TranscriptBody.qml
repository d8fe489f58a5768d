import QtQuick
import QtQuick.Controls.Basic
import Sorvel.Proto
import Sorvel.Proto.Design
import Sorvel.Proto.Playback

// The transcript tab: one row per turn, built as it scrolls into view, then the dropped
// fragments; a record without turns says why. It is the tab's scroll view itself.
ListView {
    id: list

    property int itemID

    objectName: "detail.transcript"
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    reuseItems: false
    cacheBuffer: 400
    ScrollBar.vertical: ScrollBar {
        policy: ScrollBar.AsNeeded
        onPressedChanged: if (pressed) follow.userScrolled()
    }

    function scrollToEnd() {
        list.positionViewAtEnd();
    }

    TranscriptModel {
        id: turns
        itemID: list.itemID
    }
    model: turns

    // While the record plays the spoken row stays in view, unless the user has just scrolled.
    TranscriptFollow {
        id: follow
        speaking: turns.speaking
        playing: Playback.playing && turns.playerHolds
        onFollow: row => list.positionViewAtIndex(row, ListView.Contain)
    }
    onMovementStarted: follow.userScrolled()
    // A spread strip belongs to the record it was spread in.
    onItemIDChanged: ShotPile.stack()
    Component.onDestruction: ShotPile.stack()

    // Rows and blocks stand in the reading column, centred; the scroll bar stays at the edge.
    delegate: TurnRow {
        width: Math.min(list.width, 820)
        x: Math.max(0, (list.width - width) / 2)
        transcript: turns
    }

    footer: ReadingColumn {
        width: list.width
        height: footerColumn.implicitHeight

        Column {
            id: footerColumn
            width: parent.width

            EmptyTranscript {
                width: parent.width
                visible: turns.count === 0
                symbol: turns.emptySymbol
                title: turns.emptyTitle
                sentence: turns.emptySentence
            }
            ShotStrip {
                objectName: "detail.emptyShots"
                x: 28
                width: parent.width - 56
                shots: turns.count === 0 && RecordShots.revision >= 0 ? RecordShots.all(list.itemID) : []
            }
            DroppedBlock {
                width: parent.width
                title: "МОДЕЛЬ ВЫДУМАЛА"
                items: turns.invented
                canListen: turns.playerHolds
                onListen: start => turns.preview(start)
            }
            DroppedBlock {
                width: parent.width
                title: "БЕЗ ТЕКСТА"
                items: turns.withoutText
                canListen: turns.playerHolds
                onListen: start => turns.preview(start)
            }
            Item {
                objectName: "низ"
                width: 1
                height: 64
            }
        }
    }
}
