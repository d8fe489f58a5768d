import QtQuick
import QtQuick.Controls.Basic
import Sorvel.Proto.Design

// A drop-down panel hanging under its parent (the trigger), shown while `open` is true.
// It never closes by itself: Escape, a press outside (which still reaches what was pressed) or
// the application going inactive ask the owner through closeRequested().
Item {
    id: anchor

    property bool open: false
    property real panelWidth: 264
    default property alias content: popup.contentData
    readonly property alias popup: popup

    signal closeRequested

    anchors.fill: parent

    function place() {
        const window = anchor.Window.window;
        if (!window)
            return;
        const rect = anchor.mapToItem(null, 0, 0, anchor.width, anchor.height);
        const origin = Proto.menuOrigin(rect, popup.width, popup.height, window.width, window.height);
        const local = anchor.mapFromItem(null, origin.x, origin.y);
        popup.x = local.x;
        popup.y = local.y;
    }

    // Shown after the current event, and only if still wanted, so a quick open-and-close shows nothing.
    function showLater() {
        Qt.callLater(function () {
            if (anchor.open && !popup.visible && anchor.Window.window)
                popup.open();
        });
    }

    onOpenChanged: open ? showLater() : popup.close()
    Component.onCompleted: if (open)
        showLater()

    Connections {
        target: Qt.application
        function onStateChanged() {
            if (Qt.application.state !== Qt.ApplicationActive && popup.visible)
                anchor.closeRequested();
        }
    }

    Popup {
        id: popup

        width: anchor.panelWidth
        // The content's own height, however it is built.
        contentHeight: contentChildren.length > 0 ? contentChildren[0].implicitHeight : 0
        padding: 0
        modal: false
        dim: false
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        background: null
        onAboutToShow: anchor.place()
        onHeightChanged: if (visible)
            anchor.place()
        onClosed: if (anchor.open)
            anchor.closeRequested()
    }
}
