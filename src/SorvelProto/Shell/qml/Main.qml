import QtQuick
import Sorvel.Proto
import Sorvel.Proto.Records

// The application's one window, always dark whatever the desktop's appearance.
Window {
    id: window

    objectName: "mainWindow"
    title: "SORVEL"
    width: 1224
    height: 780
    minimumWidth: 900
    minimumHeight: 620
    visible: true
    color: "#14120F"

    ProtoShell {
        anchors.fill: parent
        focus: true
    }

    // The save and folder dialogs the exports ask through.
    ExportPanels {}

    // Undo has its key here until the menu commands exist.
    Shortcut {
        sequence: "Ctrl+Z"
        onActivated: AppState.undo()
    }
}
