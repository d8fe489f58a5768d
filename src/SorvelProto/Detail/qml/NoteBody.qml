import QtQuick

// Stand-in for the record's note editor until record notes land (`NoteBody(item:notes:draft:)`):
// an empty page, never a note that is not there.
Item {
    property int itemID
    objectName: "detail.noteBody"
}
