import QtQuick
import QtQuick.Controls.Basic
import Sorvel.Proto.Design

// A hover tip for its parent: after the pointer rests there 0.34 s a small dark bubble shows the
// text (and a dimmer shortcut) at `edge`; a bottom tip moves to the top when the window has no
// room below, and one by a side of the window shifts inside it. It takes no pointer events.
Item {
    id: tip

    property string text
    // top, leading, bottom, trailing
    property string edge: "bottom"
    property string shortcut
    readonly property Item target: parent
    property bool shown: false
    readonly property bool hovered: hover.hovered
    readonly property string side: {
        // Re-evaluated whenever the tip shows, so the room is measured where the target is now.
        if (!target || !target.Window.window)
            return Reread.after(shown, edge);
        const rect = target.mapToItem(null, 0, 0, target.width, target.height);
        return Reread.after(shown, Proto.tipSide(edge, rect, target.Window.window.contentItem.height));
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
            // Never past the window's edges: a tip by an edge shifts inside.
            if (!parent || parent === tip)
                return Reread.after(tip.shown, at);
            return Reread.after(tip.shown, Qt.point(Math.max(4, Math.min(at.x, parent.width - width - 4)),
                                                    Math.max(4, Math.min(at.y, parent.height - height - 4))));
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
