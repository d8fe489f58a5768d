import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design
import Sorvel.Proto.Playback

// The pane of the open note: its title (renamed when the edit is committed), the title buttons
// and the actions menu, the meta line, the failure and conflict bar, the watch-failure bar, find
// and replace, the body, and the footer with the reading bar and the saving status. It owns no
// note data: everything is the notes state's. Names come from the disk: plain text only.
Rectangle {
    id: editor

    // The text the title field edits, and the note it belongs to while an edit is under way.
    property string titleDraft: ""
    property string titleEditing: ""
    property bool committing: false

    objectName: "noteEditor"
    color: Proto.read

    // Renames the note the draft was typed for; the field keeps editing the renamed note while it
    // has the focus.
    function commitTitle() {
        if (editor.titleEditing === "")
            return;
        const url = editor.titleEditing;
        editor.titleEditing = "";
        editor.committing = true;
        NotesState.renameItem(url, editor.titleDraft);
        editor.committing = false;
        editor.titleEditing = titleField.activeFocus ? NotesState.selected : "";
    }

    Component.onCompleted: editor.titleDraft = editorState.name

    NoteEditorState {
        id: editorState
    }
    Connections {
        target: NotesState
        // An uncommitted draft goes to the note it was typed for before the field shows the next.
        function onSelectedChanged() {
            if (!editor.committing)
                editor.commitTitle();
            editor.titleDraft = editorState.name;
        }
        // Every change of the text schedules its save, the text of a newly opened note included.
        function onTextChanged() {
            NotesState.edited();
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // ---- Header ----
        ReadingColumn {
            id: header
            Layout.fillWidth: true
            Layout.preferredHeight: headerColumn.implicitHeight + 44 + 18

            Column {
                id: headerColumn
                x: 28
                y: 44
                width: parent.width - 28 - 28 - 128
                spacing: 9

                RowLayout {
                    width: parent.width
                    spacing: 16

                    TextField {
                        id: titleField
                        objectName: "noteEditor.title"
                        Layout.fillWidth: true
                        Layout.minimumWidth: 60
                        enabled: !editorState.deleting
                        text: editor.titleDraft
                        placeholderText: "Без названия"
                        placeholderTextColor: Proto.ink3
                        font: Proto.sans(22, Font.Medium)
                        color: Proto.ink
                        selectByMouse: true
                        leftPadding: 0
                        rightPadding: 0
                        background: null
                        onTextEdited: editor.titleDraft = text
                        onActiveFocusChanged: {
                            if (activeFocus)
                                editor.titleEditing = NotesState.selected;
                            else
                                editor.commitTitle();
                        }
                        onAccepted: {
                            if (editor.titleEditing === "")
                                editor.titleEditing = NotesState.selected;
                            editor.commitTitle();
                        }
                    }
                    Row {
                        Layout.leftMargin: 12 - 16
                        Layout.alignment: Qt.AlignTop
                        spacing: 2
                        enabled: !editorState.deleting

                        Item {
                            width: 34
                            height: 34
                            BusyIndicator {
                                objectName: "noteEditor.titling"
                                anchors.centerIn: parent
                                visible: editorState.titling
                                running: visible
                                scale: 0.7
                                Accessible.name: "Придумываю название"
                            }
                            IconButton {
                                objectName: "noteEditor.autoTitle"
                                visible: !editorState.titling
                                name: "wand.and.rays"
                                hint: "Придумать название по тексту"
                                onClicked: editorState.autoTitle()
                            }
                        }
                        IconButton {
                            objectName: "noteEditor.star"
                            name: editorState.favourite ? "star.fill" : "star"
                            hint: editorState.favourite ? "Убрать из избранного" : "В избранное"
                            onClicked: NotesState.toggleFavourite(NotesState.selected)
                        }
                        // Sharing a note is not built: the button is drawn and never reacts.
                        IconButton {
                            objectName: "noteEditor.share"
                            name: "square.and.arrow.up"
                            hint: "Поделиться"
                            enabled: false
                            opacity: 0.4
                        }
                        NoteEditorMenu {
                            noteEditorState: editorState
                        }
                    }
                }

                Row {
                    spacing: 10
                    height: 26

                    Text {
                        objectName: "noteEditor.meta"
                        anchors.verticalCenter: parent.verticalCenter
                        text: editorState.meta
                        textFormat: Text.PlainText
                        font: SorvelDesign.tracked(Proto.sans(12, Font.Medium), 1.2)
                        color: Proto.ink2
                    }
                    MemoryChip {
                        objectName: "noteEditor.memoryChip"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: editorState.memoryAvailable && NotesState.selected !== ""
                        key: editorState.memoryKey
                        title: editorState.name
                        noteText: function () { return body.text; }
                    }
                    Row {
                        objectName: "noteEditor.badge"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: editorState.fromMeeting
                        spacing: 5
                        SymbolImage {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "sparkles"
                            pointSize: 9
                            weight: Font.Medium
                            color: Proto.trim
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "ИЗ РАЗБОРА ВСТРЕЧИ"
                            font: SorvelDesign.tracked(Proto.sans(11, Font.DemiBold), 1.2)
                            color: Proto.trim
                        }
                    }
                }
            }
        }
        Hair {
            Layout.fillWidth: true
            color: Proto.hair
        }

        // ---- The failure bar, with the conflict's choice while one waits ----
        NoteBar {
            objectName: "noteEditor.failureBar"
            Layout.fillWidth: true
            visible: NotesState.failure !== "" || NotesState.conflict !== ""
            text: NotesState.failure !== "" ? NotesState.failure : NotesState.conflict !== "" ? editorState.conflictText : ""
            alignTop: true

            CapsButton {
                objectName: "noteEditor.keepTheirs"
                visible: NotesState.conflict !== ""
                title: "ОСТАВИТЬ ЧУЖУЮ"
                kind: "quiet"
                onClicked: NotesState.keepTheirs()
            }
            CapsButton {
                objectName: "noteEditor.keepMine"
                visible: NotesState.conflict !== ""
                title: "ОСТАВИТЬ СВОЮ"
                kind: "primary"
                onClicked: NotesState.keepMine()
            }
        }
        NoteBar {
            objectName: "noteEditor.watchBar"
            Layout.fillWidth: true
            visible: NotesState.watchFailure !== ""
            text: NotesState.watchFailure

            CapsButton {
                objectName: "noteEditor.retryWatch"
                title: "ПОВТОРИТЬ"
                kind: "quiet"
                onClicked: NotesState.startWatching()
            }
        }

        FindReplaceBar {
            objectName: "noteEditor.findBar"
            namePrefix: "noteEditor.findBar"
            Layout.fillWidth: true
            visible: NotesState.findOpen
            find: NotesState.find
            replace: NotesState.replace
            matches: NotesState.matchCount
            onFindEdited: text => NotesState.find = text
            onReplaceEdited: text => NotesState.replace = text
            onReplaceAll: NotesState.replaceAll()
            onClose: NotesState.findOpen = false
        }

        // ---- Body ----
        ReadingColumn {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ScrollView {
                id: bodyScroll
                anchors.fill: parent
                clip: true

                TextArea {
                    id: body
                    objectName: "noteEditor.body"
                    enabled: !editorState.deleting
                    text: NotesState.text
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    font: Proto.sans(16)
                    color: Proto.ink
                    selectedTextColor: Proto.onLight
                    selectionColor: Proto.ink2
                    selectByMouse: true
                    leftPadding: 24
                    rightPadding: 24
                    topPadding: 20
                    bottomPadding: 20
                    background: null
                    onTextChanged: if (text !== NotesState.text)
                        NotesState.text = text
                }
            }
            LineSpacing {
                document: body.textDocument
                spacing: 7
            }
        }

        // ---- Footer ----
        PlaybackBar {
            objectName: "noteEditor.readingBar"
            Layout.fillWidth: true
            playing: Speech.speaking
            position: Speech.elapsedText
            total: Speech.estimateText
            progress: Speech.fraction
            activeActionLabel: "Остановить чтение"
            closable: true
            onToggle: editorState.toggleReading()
            onClose: Speech.stop()
        }
        Hair {
            Layout.fillWidth: true
            color: Proto.hair
        }
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 44

            ReadingColumn {
                id: statusColumn
                anchors.fill: parent
            }
            RaisedBar {
                x: statusColumn.column.x
                width: statusColumn.column.width
                height: parent.height
                edge: "top"
            }
            RowLayout {
                x: statusColumn.column.x + 24
                width: statusColumn.column.width - 48
                height: parent.height
                spacing: 10

                SymbolImage {
                    name: "doc.text"
                    pointSize: 10
                    weight: Font.Light
                    color: Proto.ink3
                }
                Text {
                    objectName: "noteEditor.path"
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    text: Reread.after(NotesState.total, NotesState.pathFor(NotesState.selected))
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                    font: Proto.sans(11)
                    color: Proto.ink3
                }
                Item {
                    Layout.preferredWidth: 8
                }
                Row {
                    spacing: 6
                    SymbolImage {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !NotesState.canSave || NotesState.savedAt !== ""
                        name: NotesState.canSave ? "checkmark.circle" : "exclamationmark.circle"
                        pointSize: 10
                        weight: Font.Light
                        color: NotesState.canSave ? Proto.ink3 : Proto.trim
                    }
                    Text {
                        objectName: "noteEditor.status"
                        anchors.verticalCenter: parent.verticalCenter
                        text: !NotesState.canSave ? "Правки не сохраняются"
                                                  : NotesState.savedAt !== "" ? "Сохранено в " + NotesState.savedAt
                                                                              : "Правки сохраняются сами"
                        font: Proto.sans(11)
                        color: NotesState.canSave ? Proto.ink3 : Proto.trim
                    }
                }
            }
        }
    }
}
