import QtQuick
import QtQuick.Dialogs
import QtQuick.Window
import Sorvel.Proto.Records

// The exports' save and folder dialogs, asked for by their panels' host.
Item {
    id: dialogs

    property ExportPanelHost host: null

    function askSave(request, proposed, folder, filters, title) {
        saveDialog.request = request;
        saveDialog.title = title;
        saveDialog.nameFilters = filters;
        saveDialog.currentFolder = folder;
        saveDialog.selectedFile = proposed;
        saveDialog.open();
        host.keepTypedName();
    }
    function nameReturned() {
        if (saveDialog.visible)
            saveDialog.accept();
    }
    function askFolder(request, message, acceptLabel, folder) {
        folderDialog.request = request;
        // A folder dialog has no message line of its own.
        folderDialog.title = message;
        folderDialog.acceptLabel = acceptLabel;
        folderDialog.currentFolder = folder;
        folderDialog.open();
        host.showFolderItself(folderDialog);
    }

    FileDialog {
        id: saveDialog
        objectName: "saveDialog"
        // The window the dialogs' item is shown in.
        parentWindow: dialogs.Window.window
        property int request: -1
        fileMode: FileDialog.SaveFile
        acceptLabel: "Сохранить"
        modality: Qt.ApplicationModal
        // The name is used as typed: no suffix is added.
        onAccepted: dialogs.host.answerSave(request, selectedFile, currentFolder)
        onRejected: dialogs.host.answer(request, "")
    }

    FolderDialog {
        id: folderDialog
        objectName: "folderDialog"
        parentWindow: dialogs.Window.window
        property int request: -1
        modality: Qt.ApplicationModal
        // Qt's own dialog takes the first subfolder of every folder it enters as chosen; what it
        // shows stays the choice until the user picks a row.
        onCurrentFolderChanged: {
            if (visible)
                dialogs.host.showFolderItself(folderDialog);
        }
        onAccepted: dialogs.host.answer(request, selectedFolder)
        onRejected: dialogs.host.answer(request, "")
    }
}
