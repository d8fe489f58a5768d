import QtQuick
import QtQuick.Dialogs
import QtQuick.Window
import Sorvel.Proto.Records

// The save and folder dialogs of the exports, for a desktop whose portal offers no file chooser.
// The window holds one; while it lives, saving a transcript or a PDF and exporting all
// transcripts ask through it.
Item {
    id: panels

    ExportPanelHost {
        id: host
        objectName: "exportPanelHost"
        window: panels.Window.window
        onSaveRequested: (request, proposed, folder, filters, title) => {
            saveDialog.request = request;
            saveDialog.title = title;
            saveDialog.nameFilters = filters;
            saveDialog.currentFolder = folder;
            saveDialog.selectedFile = proposed;
            saveDialog.open();
            host.keepTypedName();
        }
        onNameReturned: {
            if (saveDialog.visible)
                saveDialog.accept();
        }
        onFolderRequested: (request, message, acceptLabel, folder) => {
            folderDialog.request = request;
            // A folder dialog has no message line of its own.
            folderDialog.title = message;
            folderDialog.acceptLabel = acceptLabel;
            folderDialog.currentFolder = folder;
            folderDialog.open();
            host.showFolderItself(folderDialog);
        }
    }

    FileDialog {
        id: saveDialog
        objectName: "saveDialog"
        // The window the panels' item is shown in, which it may not have had when made.
        parentWindow: panels.Window.window
        property int request: -1
        fileMode: FileDialog.SaveFile
        acceptLabel: "Сохранить"
        modality: Qt.ApplicationModal
        // The name is used as typed: no suffix is added.
        onAccepted: host.answerSave(request, selectedFile, currentFolder)
        onRejected: host.answer(request, "")
    }

    FolderDialog {
        id: folderDialog
        objectName: "folderDialog"
        parentWindow: panels.Window.window
        property int request: -1
        modality: Qt.ApplicationModal
        // Qt's own dialog takes the first subfolder of every folder it enters as chosen; what it
        // shows stays the choice until the user picks a row.
        onCurrentFolderChanged: {
            if (visible)
                host.showFolderItself(folderDialog);
        }
        onAccepted: host.answer(request, selectedFolder)
        onRejected: host.answer(request, "")
    }
}
