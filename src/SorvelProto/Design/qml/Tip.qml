import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Sorvel.Proto.Design

// A hover tip for its parent: after the pointer rests there 0.34 s a small dark bubble shows the
// text (and a dimmer shortcut) at `edge`; a bottom tip moves to the top when the window has no
// room below, and one by a side of the window shifts inside it. It takes no pointer events. A
// window that shows only part of itself (a widget panel, whose mask is what it draws) has a
// `shownTip` rect, told where the bubble is while it shows; there the bubble also keeps on the
// screen.
// A press on the parent puts the tip away until the pointer comes back, and so does the parent
// going hidden or disabled: the bubble lies above everything in the window, so what a click
// opens (a panel, a dialog, another page) would otherwise sit under a tip of a control the
// pointer has in effect left.
Item {
    id: tip

    property string text
    // top, leading, bottom, trailing
    property string edge: "bottom"
    property string shortcut
    readonly property Item target: parent
    property bool shown: false
    readonly property bool hovered: hover.hovered
    readonly property bool targetShown: !!target && target.visible && target.enabled
    onTargetShownChanged: if (!targetShown) putAway()
    // Where a bubble can be seen, in the window's coordinates: the window, or for a widget panel
    // (a canvas that reaches past the screen's edges) its part on the screen.
    readonly property rect room: {
        const window = target ? target.Window.window : null;
        if (!window)
            return Reread.after(shown, Qt.rect(0, 0, 0, 0));
        if (window.shownTip === undefined)
            return Reread.after(shown, Qt.rect(0, 0, window.width, window.height));
        return Reread.after(shown, Proto.tipRoom(Qt.rect(window.x, window.y, window.width, window.height),
                                                 Qt.rect(Screen.virtualX, Screen.virtualY, Screen.width, Screen.height)));
    }
    readonly property string side: {
        // Re-evaluated whenever the tip shows, so the room is measured where the target is now.
        if (!target || !target.Window.window)
            return Reread.after(shown, edge);
        const rect = target.mapToItem(null, 0, 0, target.width, target.height);
        return Reread.after(shown, Proto.tipSide(edge, rect, room.y + room.height));
    }
    // Where the bubble rests while it shows, in the window's coordinates; empty while hidden.
    readonly property rect shownArea: shown && bubble.parent !== tip
                                      ? Qt.rect(bubble.origin.x, bubble.origin.y, bubble.width, bubble.height)
                                      : Qt.rect(0, 0, 0, 0)
    property rect toldArea: Qt.rect(0, 0, 0, 0)
    onShownAreaChanged: {
        const window = target ? target.Window.window : null;
        if (!window || window.shownTip === undefined)
            return;
        // Another tip of the window may have shown since: only this one's own area is taken back.
        const told = window.shownTip;
        if (shownArea.width > 0 || (told.x === toldArea.x && told.y === toldArea.y && told.width === toldArea.width))
            window.shownTip = shownArea;
        toldArea = shownArea;
    }

    anchors.fill: parent

    HoverHandler {
        id: hover
        target: tip.target
        onHoveredChanged: {
            if (hovered) {
                wait.restart();
            } else {
                wait.stop();
                tip.shown = false;
            }
        }
    }
    PointHandler {
        // Passive: the parent's own press and click go on as before.
        onActiveChanged: if (active) tip.putAway()
    }
    function putAway() {
        wait.stop();
        shown = false;
    }
    Timer {
        id: wait
        interval: 340
        // A tip with no text (a label shown whole needs none) stays away.
        onTriggered: tip.shown = tip.text !== ""
    }

    Item {
        id: bubble

        // Placed again each time the tip shows, as well as when the side or the target's size change.
        readonly property point origin: {
            const offset = Proto.tipOffset(tip.side, tip.target.width);
            const tw = tip.target.width, th = tip.target.height;
            let x = (tw - width) / 2, y = (th - height) / 2;
            if (tip.side === "top")
                y = 0;
            else if (tip.side === "bottom")
                y = th - height;
            else if (tip.side === "leading")
                x = tw - width;
            else
                x = 0;
            const at = tip.target.mapToItem(parent, x + offset.x, y + offset.y);
            // Never past the window's or the screen's edges: a tip by an edge shifts inside.
            if (!parent || parent === tip)
                return Reread.after(tip.shown, at);
            return Reread.after(tip.shown, Proto.tipInside(at, Qt.size(width, height), tip.room));
        }
        // Where it comes from: 4 points away from the view.
        readonly property point entry: ({
                "top": Qt.point(0, 4),
                "bottom": Qt.point(0, -4),
                "leading": Qt.point(4, 0),
                "trailing": Qt.point(-4, 0)
            })[tip.side]

        objectName: (tip.objectName !== "" ? tip.objectName
                                          : tip.target && tip.target.objectName !== "" ? tip.target.objectName + ".tip"
                                                                                       : "tip") + ".bubble"
        parent: tip.target && tip.target.Window.window ? tip.target.Window.window.contentItem : tip
        z: 1000
        enabled: false
        width: row.implicitWidth + 18
        height: 24
        x: origin.x + (tip.shown ? 0 : entry.x)
        y: origin.y + (tip.shown ? 0 : entry.y)
        opacity: tip.shown ? 1 : 0
        visible: opacity > 0

        Behavior on opacity { NumberAnimation { duration: 140; easing.type: Easing.OutCubic } }
        Behavior on x { NumberAnimation { duration: 140; easing.type: Easing.OutCubic } }
        Behavior on y { NumberAnimation { duration: 140; easing.type: Easing.OutCubic } }

        Rectangle {
            anchors.fill: parent
            radius: 7
            color: Proto.nav
        }
        Rectangle {
            anchors.fill: parent
            radius: 4
            color: "transparent"
            border.width: 1
            border.color: Proto.hair
        }
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 7

            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: tip.text
                font: Proto.sans(11, Font.Medium)
                color: Proto.ink
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                visible: tip.shortcut !== ""
                text: tip.shortcut
                font: Proto.sans(10, Font.Medium)
                color: Proto.ink3
            }
        }
    }
}
