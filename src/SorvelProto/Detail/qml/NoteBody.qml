import QtQuick
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design
import Sorvel.Proto.Playback

// The record's note tab: one plain text editor for a free-text note, the placeholder over it while
// it is empty, and under it the read-aloud button and a one-line status. Every change goes to the
// record notes store, which saves and mirrors it itself; there is no save button. Each showing
// (and each change of record while shown) reads the note fresh, from the notes folder when it was
// changed there, and while the tab stays open an edit another program saves into the file is read
// back as it lands. Only typing writes: the editor also reports text while it is being made,
// rebound or taken down, and none of that may reach the store, where an empty text removes the
// note. When another program changed
// the note's file, a bar over the editor says so and offers the choice of which version to keep;
// the editor shows the note anew when the store takes it from the file.
Item {
    id: body

    property int itemID
    // The editor's text as last loaded or typed.
    property string draft
    property bool loading: false
    // The record whose note the editor holds; none until the first load.
    property var loadedItem: null

    objectName: "detail.noteBody"

    function load() {
        loading = true;
        draft = tab.shown(itemID);
        if (editor.text !== draft)
            editor.text = draft;
        loadedItem = itemID;
        loading = false;
    }
    function typedByUser() {
        return !loading && visible && loadedItem === itemID;
    }
    onVisibleChanged: if (visible)
        load()
    onItemIDChanged: if (visible)
        load()
    Component.onCompleted: if (visible)
        load()

    NoteTab {
        id: tab
        item: body.itemID
        active: body.visible
        document: editor.textDocument
        onReplaced: if (body.visible)
            body.load()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 28
        spacing: 14

        ColumnLayout {
            objectName: "detail.noteConflict"
            Layout.fillWidth: true
            Layout.maximumWidth: 820
            visible: tab.conflict !== ""
            spacing: 10

            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                SymbolImage {
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: 3
                    name: "exclamationmark.triangle"
                    pointSize: 11
                    weight: Font.Medium
                    color: Proto.trim
                }
                Text {
                    objectName: "detail.noteConflict.text"
                    Layout.fillWidth: true
                    text: tab.conflict
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Proto.sans(12)
                    color: Proto.trim
                }
            }
            Row {
                spacing: 8

                CapsButton {
                    objectName: "detail.noteKeepTheirs"
                    title: "ОСТАВИТЬ ВЕРСИЮ ДРУГОЙ ПРОГРАММЫ"
                    kind: "quiet"
                    onClicked: tab.keepTheirs()
                }
                CapsButton {
                    objectName: "detail.noteKeepMine"
                    title: "ОСТАВИТЬ ВЕРСИЮ SORVEL"
                    kind: "primary"
                    onClicked: tab.keepMine()
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.maximumWidth: 820
            Layout.fillHeight: true

            Flickable {
                id: flick
                anchors.fill: parent
                contentWidth: width
                contentHeight: editor.implicitHeight
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                TextScrollTicks.enabled: true

                function ensureVisible(rect) {
                    if (contentY >= rect.y)
                        contentY = rect.y;
                    else if (contentY + height <= rect.y + rect.height)
                        contentY = rect.y + rect.height - height;
                }

                TextEdit {
                    id: editor
                    objectName: "detail.noteEditor"
                    width: flick.width
                    height: Math.max(implicitHeight, flick.height)
                    leftPadding: 5
                    rightPadding: 5
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    font: Proto.sans(16)
                    color: Proto.ink
                    selectionColor: Qt.alpha(Proto.trim, 0.35)
                    selectedTextColor: Proto.ink
                    selectByMouse: true
                    persistentSelection: true
                    Accessible.name: "Заметка"
                    onCursorRectangleChanged: flick.ensureVisible(cursorRectangle)
                    onTextChanged: {
                        if (!body.typedByUser())
                            return;
                        body.draft = text;
                        RecordNotes.set(text, body.itemID);
                    }
                }
            }
            Text {
                objectName: "detail.notePlaceholder"
                visible: body.draft.length === 0
                x: 5
                text: "Что сказать по этой встрече - своими словами"
                font: Proto.sans(16)
                color: Proto.ink3
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.maximumWidth: 820
            Layout.topMargin: 8
            spacing: 8

            ReadAloudButton {
                visible: body.draft.length > 0
                source: "note"
                spokenText: body.draft
            }
            Item {
                Layout.fillWidth: true
            }
            Text {
                objectName: "detail.noteStatus"
                text: body.draft.length === 0 ? "Заметка пуста" : "Сохраняется сама"
                font: Proto.sans(11)
                color: Proto.ink3
            }
        }
    }
}
