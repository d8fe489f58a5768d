import QtQuick
import QtQuick.Controls.Basic
import Sorvel.Proto
import Sorvel.Proto.Design
import Sorvel.Proto.Playback

// A turn's text in one of three forms: an editing field while editing is on (each change goes to
// the editor and the library at once); plain text with a thin mark on its left when the turn was
// edited in this run; or, while the turn is spoken, text that follows the playback word by word
// (the words escaped before they are coloured). The field shows plain text, never markup.
Item {
    id: view

    required property TranscriptModel transcript
    required property int row
    required property string plain
    property string turnID
    property bool spoken: false

    readonly property bool editing: TranscriptEdit.editing
    readonly property bool edited: TranscriptEdit.editedRevision >= 0 && turnID !== "" && TranscriptEdit.isEdited(turnID)
    // Changes only when the spoken word does, so the text is laid out again only then. The
    // model's revision is read so both bindings follow a change of the row's text (a
    // replace-all, an undo) while the player stands still.
    readonly property int word: spoken && !editing && transcript.revision >= 0 ? transcript.wordAt(row, Playback.position) : -1

    // The unwrapped width: a layout asking before it sets the width would otherwise take the
    // height of the text wrapped at every word.
    implicitWidth: reading.implicitWidth
    implicitHeight: editing ? field.implicitHeight : reading.implicitHeight

    Text {
        id: reading
        objectName: view.objectName + ".reading"
        visible: !view.editing
        width: view.width
        font: Proto.sans(15)
        lineHeight: 1.33
        color: Proto.ink
        wrapMode: Text.Wrap
        textFormat: view.word >= 0 ? Text.StyledText : Text.PlainText
        text: view.word >= 0 && view.transcript.revision >= 0 ? view.transcript.highlightedText(view.row, view.word, Proto.ink, Proto.trim, Qt.alpha(Proto.ink, 0.55)) : view.plain
    }
    Rectangle {
        objectName: view.objectName + ".mark"
        visible: !view.editing && view.word < 0 && view.edited
        x: -10
        width: 2
        height: reading.height
        radius: 1
        color: Qt.alpha(Proto.trim, 0.5)
    }
    Loader {
        id: field
        active: view.editing
        x: -9
        width: view.width + 18
        sourceComponent: TextArea {
            id: area
            objectName: view.objectName + ".field"
            leftPadding: 9
            rightPadding: 9
            topPadding: 7
            bottomPadding: 7
            font: Proto.sans(15)
            color: Proto.ink
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            selectByMouse: true
            background: Rectangle {
                radius: 5
                color: Qt.alpha(Proto.ink, 0.05)
                border.width: 1
                border.color: parent.activeFocus ? Proto.trim : Proto.hair
            }
            // Set here, not typed: no edit.
            property bool following: false

            // The field shows the turn's text as it stands: what a replace-all, an undo or a
            // revert wrote comes in, the caret kept where it was.
            function follow() {
                if (text === view.plain)
                    return;
                following = true;
                const caret = cursorPosition;
                text = view.plain;
                cursorPosition = Math.min(caret, length);
                following = false;
            }
            Component.onCompleted: {
                follow();
                TranscriptEdit.load(view.transcript.itemID, view.turnID);
            }
            onTextChanged: {
                if (!following)
                    TranscriptEdit.type(view.transcript.itemID, view.turnID, text);
            }
            Connections {
                target: view
                function onPlainChanged() {
                    area.follow();
                }
            }
        }
    }
}
