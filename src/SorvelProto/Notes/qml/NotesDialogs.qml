import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Basic
import QtQuick.Window
import Sorvel.Proto
import Sorvel.Proto.Design

// The notes' own dialog: where the open note goes. The window holds one; while it lives, the
// notes' "Перенести в папку" asks through it.
Item {
    id: dialogs

    NotesDialogHost {
        id: host
        objectName: "notesDialogHost"
        onMoveRequested: (request, note, choices, selected) => {
            moveDialog.request = request;
            moveDialog.note = note;
            folderBox.model = choices;
            folderBox.currentIndex = selected;
            moveDialog.open();
        }
    }

    Dialog {
        id: moveDialog
        objectName: "moveDialog"
        property int request: -1
        property string note: ""
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: "Перенести заметку"
        closePolicy: Popup.CloseOnEscape
        Component.onCompleted: ModalPopups.join(this)

        contentItem: Column {
            spacing: 12
            Label {
                objectName: "moveDialog.note"
                text: moveDialog.note
                textFormat: Text.PlainText
                elide: Text.ElideRight
                width: folderBox.width
            }
            ComboBox {
                id: folderBox
                objectName: "moveDialog.folder"
                width: 260
                height: 26
            }
        }

        footer: DialogButtonBox {
            Button {
                objectName: "moveDialog.move"
                text: "Перенести"
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            Button {
                objectName: "moveDialog.cancel"
                text: "Отмена"
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }

        onAccepted: host.answerMove(request, folderBox.currentIndex)
        onRejected: host.answerMove(request, -1)
    }
}
