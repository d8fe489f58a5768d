import QtQuick
import Sorvel.Proto
import Sorvel.Proto.Design
import Sorvel.Proto.Playback

// A turn's text in its reading form: while the turn is spoken it follows the playback word by
// word (the word being said in the accent, those before in full ink, the rest dimmer). The words
// are escaped before they are coloured. Editing comes with transcript editing.
Text {
    id: text

    required property TranscriptModel transcript
    required property int row
    required property string plain
    property bool spoken: false
    // Changes only when the spoken word does, so the text is laid out again only then.
    readonly property int word: spoken ? transcript.wordAt(row, Playback.position) : -1

    font: Proto.sans(15)
    lineHeight: 1.33
    color: Proto.ink
    wrapMode: Text.Wrap
    textFormat: word >= 0 ? Text.StyledText : Text.PlainText
    text: word >= 0 ? transcript.highlightedText(row, word, Proto.ink, Proto.trim, Qt.alpha(Proto.ink, 0.55)) : plain
}
