import QtQuick
import QtQuick.Window
import Sorvel.Proto.Records

// The save and folder dialogs of the exports, for a desktop whose portal offers no file chooser.
// The window holds one; while it lives, saving a transcript or a PDF and exporting all
// transcripts ask through it. The dialogs themselves are made when the first question comes.
Item {
    id: panels

    // The dialogs, made at once when first asked for.
    function dialogs() {
        dialogsLoader.active = true;
        return dialogsLoader.item;
    }

    ExportPanelHost {
        id: host
        objectName: "exportPanelHost"
        window: panels.Window.window
        onSaveRequested: (request, proposed, folder, filters, title) => panels.dialogs().askSave(request, proposed,
                                                                                                 folder, filters, title)
        onNameReturned: {
            if (dialogsLoader.item)
                dialogsLoader.item.nameReturned();
        }
        onFolderRequested: (request, message, acceptLabel, folder) => panels.dialogs().askFolder(request, message,
                                                                                                 acceptLabel, folder)
    }

    // By file, so that Qt Quick Dialogs load with the first question rather than with the window.
    Loader {
        id: dialogsLoader
        active: false
        source: Qt.resolvedUrl("ExportDialogs.qml")
        onLoaded: item.host = host
    }
}
