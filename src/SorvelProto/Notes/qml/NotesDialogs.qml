import QtQuick
import Sorvel.Proto

// The notes' own dialog: where the open note goes. The window holds one; while it lives, the
// notes' "Перенести в папку" asks through it. The dialog is made when it is first asked for.
Item {
    id: dialogs

    NotesDialogHost {
        id: host
        objectName: "notesDialogHost"
        onMoveRequested: (request, note, choices, selected) => {
            moveLoader.active = true;
            moveLoader.item.askMove(request, note, choices, selected);
        }
    }

    // By file, so that the dialog's controls load with the first move rather than with the window.
    Loader {
        id: moveLoader
        anchors.fill: parent
        active: false
        source: Qt.resolvedUrl("NotesMoveDialog.qml")
        onLoaded: item.host = host
    }
}
