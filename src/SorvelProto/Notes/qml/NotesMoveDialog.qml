import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Basic
import Sorvel.Proto
import Sorvel.Proto.Design

// The notes' move dialog, asked for by NotesDialogs' host.
Item {
    id: dialogs

    property NotesDialogHost host: null

    function askMove(request, note, choices, selected) {
        moveDialog.request = request;
        moveDialog.note = note;
        folderBox.model = choices;
        folderBox.currentIndex = selected;
        moveDialog.open();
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

        onAccepted: dialogs.host.answerMove(request, folderBox.currentIndex)
        onRejected: dialogs.host.answerMove(request, -1)
    }
}
