import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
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

    // The live-captions item of the "Запись" menu, given by the application.
    property QtObject captionsMenu: null

    ProtoMenuBar {
        id: menuBar
        width: parent.width
        // Nothing behind the lock is reached through the menus either.
        enabled: !AppLock.locked
        captions: window.captionsMenu
        field: window.focusBeforePopup
        onMinimize: window.showMinimized()
        onQuit: window.askQuit()
    }

    // Qt leaves the keyboard focus on the window's root item when a menu or a popover closes,
    // where Space and the arrows reach no handler: it goes back to what had it before. Focus that
    // the chosen row gave elsewhere (a field, another popover) is left where it is.
    property Item focusBeforePopup: null
    function inPopup(item) {
        for (let at = item; at; at = at.parent)
            if (at === T.Overlay.overlay)
                return true;
        return false;
    }
    onActiveFocusItemChanged: {
        const item = window.activeFocusItem;
        if (item === null)
            return;
        if (item !== window.contentItem) {
            if (!window.inPopup(item))
                window.focusBeforePopup = item;
            return;
        }
        if (window.focusBeforePopup)
            window.focusBeforePopup.forceActiveFocus();
        if (window.activeFocusItem === window.contentItem)
            shell.forceActiveFocus();
    }

    ProtoShell {
        id: shell
        anchors.top: menuBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        focus: true
    }

    // The save and folder dialogs the exports and the notes ask through.
    ExportPanels {}

    // The notes' move prompt.
    NotesDialogs {
        anchors.fill: parent
    }

    // What a quit would cut short. A close while a recording is saved or processed hides the
    // window and lets the work end before the application does; a running recording, and a quit
    // from the menu while anything runs, ask first, and the work ending before the answer quits.
    property string askingClose: ""
    function ask(work) {
        askingClose = work;
        window.raise();
        window.requestActivate();
    }
    function askQuit() {
        if (!QuitGuard.quit(false))
            ask(QuitGuard.work);
    }
    onClosing: close => {
        const answer = QuitGuard.closeWindow();
        if (answer === "quit")
            return;
        close.accepted = false;
        if (answer === "ask")
            ask(QuitGuard.work);
        else
            window.hide();
    }
    onVisibleChanged: if (visible)
        QuitGuard.windowShown()
    Loader {
        id: quitCard
        anchors.fill: parent
        z: 1000
        // By file, so that the card and its shadow load with the first work a quit would cut
        // short rather than with the window, and stand ready, hidden, while it runs: the question
        // shows at once whatever that work has just set off. The work the card speaks of follows
        // what runs; should it end before the answer, the guard quits as asked.
        readonly property bool asked: window.askingClose !== ""
        active: asked || QuitGuard.work !== ""
        asynchronous: !asked
        // A software rasterizer compiles a shader (the shadow's blur) at the first frame that
        // draws it, for longer than a question may wait: a card made ahead is drawn once, all but
        // transparent and taking nothing, a while into the work, and hidden again.
        property int warmFrames: -1
        visible: asked || warmFrames >= 0
        opacity: asked ? 1 : 0.01
        enabled: asked
        focus: asked
        Timer {
            running: quitCard.status === Loader.Ready && !quitCard.asked && quitCard.warmFrames === -1
            interval: 3000
            onTriggered: quitCard.warmFrames = 0
        }
        Connections {
            target: window
            enabled: quitCard.warmFrames >= 0
            // The frame the card is in may not be the first swapped after it showed.
            function onFrameSwapped() {
                if (++quitCard.warmFrames >= 2)
                    quitCard.warmFrames = -2;
            }
        }
        source: Qt.resolvedUrl("QuitConfirm.qml")
        onLoaded: item.work = Qt.binding(() => QuitGuard.work !== "" ? QuitGuard.work : window.askingClose)

        Connections {
            target: quitCard.item
            function onCancelled() {
                window.askingClose = "";
                QuitGuard.stay();
            }
            function onHideRequested() {
                window.askingClose = "";
                window.hide();
            }
        }
    }
}
