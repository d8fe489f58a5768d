import QtQuick

// The notes folder tree column; replaced by the notes screens.
Placeholder {
    objectName: "notesTree"
    name: "NotesTree"
}
