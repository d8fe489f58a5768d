import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Sorvel.Proto
import Sorvel.Proto.Design

// The record lane: the search field, the offline notice and the lane's status bars, then the
// records under pinned day headers (the favourite notes last), or the skeleton, an empty-result
// panel or the empty library's call to action, and the record button at the foot. LaneModel
// decides; this lays out.
Rectangle {
    id: lane

    signal record
    signal stopRecord

    readonly property alias model: laneModel

    objectName: "laneColumn"
    implicitWidth: 372
    color: Proto.laneBackground

    LaneModel {
        id: laneModel
    }
    TourAnchor {
        name: "library"
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        LaneSearch {
            Layout.fillWidth: true
        }
        OfflineLaneNotice {
            visible: !AuthState.online
            Layout.fillWidth: true
        }
        LaneRefreshBar {
            visible: AppState.laneState === "refreshing"
            Layout.fillWidth: true
        }
        LaneErrorBar {
            visible: AppState.laneState === "failed"
            Layout.fillWidth: true
            reason: AppState.laneFailure
            onRetry: laneModel.retry()
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Proto.laneRule
        }
        Loader {
            id: body
            objectName: "lane.body"
            Layout.fillWidth: true
            Layout.fillHeight: true
            readonly property string content: laneModel.content
            sourceComponent: {
                switch (content) {
                case "skeleton":
                    return skeleton;
                case "noResults":
                    return noResults;
                case "emptyLibrary":
                    return emptyLibrary;
                case "noFilterResults":
                    return noFilterResults;
                default:
                    return list;
                }
            }
        }
        RecordButton {
            Layout.fillWidth: true
            face: laneModel.recordState
            title: laneModel.recordTitle
            accentDot: laneModel.recordAccentDot
            onStart: lane.record()
            onStop: lane.stopRecord()
        }
    }

    Component {
        id: skeleton
        LaneSkeleton {
            rows: laneModel.skeleton
        }
    }
    Component {
        id: noResults
        LaneNoResults {
            text: laneModel.noResultsText
            onClear: laneModel.clearSearch()
        }
    }
    Component {
        id: emptyLibrary
        EmptyLibraryLane {
            onRecord: lane.record()
        }
    }
    Component {
        id: noFilterResults
        LaneNoFilterResults {
            onReset: laneModel.resetFilter()
        }
    }
    Component {
        id: list

        ListView {
            id: view
            objectName: "lane.list"
            clip: true
            model: laneModel
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: null
            reuseItems: false

            property real lastY: 0
            onContentYChanged: {
                laneModel.scrolled(lastY, contentY);
                lastY = contentY;
            }

            section.property: "section"
            section.criteria: ViewSection.FullString
            section.labelPositioning: ViewSection.CurrentLabelAtStart | ViewSection.InlineLabels
            section.delegate: DayHeader {
                required property string section
                width: ListView.view.width
                title: section
                z: 2
            }

            delegate: Column {
                id: entry
                required property int index
                required property string rowKind
                required property int itemID
                required property string kind
                required property string title
                required property string subtitle
                required property bool retry
                required property string when
                required property string duration
                required property string symbol
                required property var shares
                required property var participants
                required property string hint
                required property string madeGlyph
                required property bool selected
                required property string noteURL
                width: ListView.view.width

                Loader {
                    width: parent.width
                    sourceComponent: entry.rowKind === "note" ? noteRow : recordRow
                }
                Rectangle {
                    width: parent.width
                    height: 1
                    color: Qt.alpha(Proto.laneRule, 0.7)
                }

                Component {
                    id: recordRow
                    LaneRow {
                        objectName: "lane.row." + entry.index
                        itemID: entry.itemID
                        kind: entry.kind
                        title: entry.title
                        subtitle: entry.subtitle
                        retry: entry.retry
                        when: entry.when
                        duration: entry.duration
                        symbol: entry.symbol
                        shares: entry.shares
                        participants: entry.participants
                        hint: entry.hint
                        madeGlyph: entry.madeGlyph
                        isSelected: entry.selected
                        onActivated: laneModel.open(entry.index)
                        onDisclosed: laneModel.disclosed()
                        onDeleteRequested: laneModel.requestDelete(entry.index)
                        onRetryRequested: laneModel.retranscribe(entry.index)
                    }
                }
                Component {
                    id: noteRow
                    NoteRow {
                        objectName: "lane.row." + entry.index
                        node: Reread.after(NotesState.total, NotesState.noteRow(entry.noteURL))
                        isSelected: entry.selected
                        selectAction: () => laneModel.openNote(entry.index)
                    }
                }
            }
        }
    }
}
