import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design
import Sorvel.Proto.Playback

// The record screen's header: the title (renamed in place), the meta line, the title, favourite,
// share and menu buttons, the tab row with the memory chip, and for a link outside the memory the
// memory prompt.
ColumnLayout {
    id: header

    required property Item screen
    readonly property DetailState detail: screen.detailState
    readonly property bool renaming: AppState.renamingID !== 0 && AppState.renamingID === screen.itemID
    readonly property string kind: detail.kind

    spacing: 0

    function commit() {
        if (header.renaming)
            detail.commitRename(titleLoader.item ? titleLoader.item.text : "");
    }
    // A tab change or another record ends a rename with a commit.
    Connections {
        target: header.screen
        function onTabChanged() {
            header.commit();
        }
        function onItemIDChanged() {
            header.commit();
        }
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.maximumWidth: 820
        Layout.alignment: Qt.AlignHCenter
        Layout.leftMargin: 28
        Layout.rightMargin: 28 + 128
        Layout.topMargin: 44
        Layout.bottomMargin: 18
        spacing: 16

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            // As tall as a title of two lines: the tabs under it stay where they are from one
            // record to the next, a short title leaving the room under its meta line.
            Layout.minimumHeight: twoLines.implicitHeight + spacing + metaLine.implicitHeight
            spacing: 9

            Text {
                id: twoLines
                visible: false
                text: "Я\nЯ"
                font: Proto.sans(22, Font.Medium)
            }

            Loader {
                id: titleLoader
                Layout.fillWidth: true
                sourceComponent: header.renaming ? titleField : titleText
            }
            RowLayout {
                spacing: 10
                VoicePips {
                    visible: header.kind === "recording"
                    shares: header.detail.shares
                }
                Text {
                    id: metaLine
                    objectName: "detail.metaLine"
                    text: header.detail.metaLine
                    font: SorvelDesign.tracked(Proto.sans(12, Font.Medium), 1.2)
                    color: Proto.ink2
                    elide: Text.ElideRight
                }
                Text {
                    // This record's own edit time; savedAt is read so the binding follows its changes.
                    readonly property string editedAt: TranscriptEdit.savedAt !== undefined ? TranscriptEdit.savedAtOf(header.screen.itemID) : ""
                    objectName: "detail.editedAt"
                    visible: editedAt !== ""
                    text: "· ПРАВЛЕНО В " + editedAt
                    font: SorvelDesign.tracked(Proto.sans(12, Font.Medium), 1.2)
                    color: Proto.trim
                }
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: 12
        }
        Row {
            Layout.alignment: Qt.AlignTop
            spacing: 2

            AutoTitleButton {
                visible: header.kind === "recording" || header.kind === "document"
                detail: header.detail
            }
            IconButton {
                objectName: "detail.favourite"
                name: header.detail.favourite ? "star.fill" : "star"
                hint: header.detail.favourite ? "Убрать из избранного" : "В избранное"
                onClicked: header.detail.toggleFavourite()
            }
            IconButton {
                objectName: "detail.share"
                name: "square.and.arrow.up"
                hint: "Поделиться"
                onClicked: header.screen.sharing = !header.screen.sharing

                TourAnchor {
                    name: "share"
                }
            }
            RecordMenu {
                detail: header.detail
            }
        }
    }

    Flow {
        id: tabRow
        objectName: "detail.tabRow"
        visible: header.kind !== "note"
        Layout.fillWidth: true
        Layout.maximumWidth: 820
        Layout.alignment: Qt.AlignHCenter
        Layout.leftMargin: 28
        Layout.rightMargin: 28
        Layout.bottomMargin: 16
        spacing: 12

        Row {
            spacing: 4
            TourAnchor {
                name: "tabs"
            }
            TabChip {
                objectName: "detail.tab.transcript"
                title: header.detail.transcriptTabTitle
                isActive: header.screen.tab === "transcript" && !header.screen.speakersOpen
                choose: function () {
                    header.screen.speakersOpen = false;
                    header.screen.tab = "transcript";
                }
            }
            TabChip {
                objectName: "detail.tab.summary"
                title: "AI-саммари"
                isActive: header.screen.tab === "summary" && !header.screen.speakersOpen
                choose: function () {
                    header.screen.speakersOpen = false;
                    header.screen.tab = "summary";
                }
                Tip {
                    text: "AI собирает главное, решения и задачи по расшифровке"
                    edge: "bottom"
                }
            }
            TabChip {
                objectName: "detail.tab.note"
                title: "Заметка"
                isActive: header.screen.tab === "note" && !header.screen.speakersOpen
                choose: function () {
                    header.screen.speakersOpen = false;
                    header.screen.tab = "note";
                }
            }
            TabChip {
                objectName: "detail.tab.speakers"
                visible: header.kind === "recording"
                title: "Спикеры"
                isActive: header.screen.speakersOpen
                choose: function () {
                    header.screen.speakersOpen = true;
                    Sounds.tap("swipe_left");
                }
            }
            Item {
                visible: header.kind === "document" || header.kind === "link"
                width: 10
                height: 1
            }
            OriginButton {
                visible: header.kind === "document" || header.kind === "link"
                detail: header.detail
            }
        }
        MemoryChip {
            objectName: "detail.memoryChip"
            visible: header.detail.memoryAvailable
            key: header.detail.memoryKey
            title: header.detail.shownTitle
            item: header.screen.itemID
        }
    }
    MemoryPrompt {
        Layout.fillWidth: true
        visible: header.detail.memoryAvailable && header.kind === "link" && !header.detail.inMemory
        detail: header.detail
    }

    // The prompt's look follows the memory's own answers as they land.
    Connections {
        target: MemoryBank
        function onChanged() {
            header.detail.refreshMemory();
        }
    }

    Component {
        id: titleText
        Text {
            objectName: "detail.title"
            text: header.detail.shownTitle
            font: Proto.sans(22, Font.Medium)
            color: Proto.ink
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            TapHandler {
                onDoubleTapped: AppState.startRename()
            }
        }
    }
    Component {
        id: titleField
        TextField {
            id: field
            objectName: "detail.titleField"
            // The stored title, so an untitled record starts empty.
            text: header.detail.title
            placeholderText: ""
            font: Proto.sans(22, Font.Medium)
            color: Proto.ink
            padding: 0
            background: null
            Component.onCompleted: {
                selectAll();
                forceActiveFocus();
            }
            onAccepted: header.detail.commitRename(text)
            Keys.onEscapePressed: event => {
                header.detail.cancelRename();
                event.accepted = true;
            }
            onActiveFocusChanged: {
                // In-app dictation writing into the title keeps the rename.
                if (!activeFocus && header.renaming && Dictation.target !== "record.title")
                    header.detail.commitRename(text);
            }
            ClickOutsideWatcher {
                field: field
                onPressedOutside: field.focus = false
            }
        }
    }
}
