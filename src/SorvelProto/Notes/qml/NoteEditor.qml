import QtQuick

// The note editor for the note open in the notes state; replaced by the notes screens.
Placeholder {
    objectName: "noteEditor"
    name: "NoteEditor"
}
