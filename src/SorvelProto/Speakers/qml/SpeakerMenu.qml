import QtQuick
import QtQuick.Controls.Basic
import Sorvel.Proto.Design

// A borderless trigger whose pop-up lists `entries` ({kind: "section" | "item" | "inactive" |
// "divider", title, index}); entries are asked for when it opens, so they are never stale.
// Choosing an item closes it and reports the item's index; a press outside or Escape closes it.
ProtoButton {
    id: menu

    property var entries: []
    property var fetch: null
    // The least width of the pop-up; a longer entry widens it, up to what the window allows.
    property real panelWidth: 280
    readonly property real shownWidth: {
        let widest = panelWidth;
        for (let i = 0; i < rows.count; ++i) {
            const row = rows.itemAt(i);
            if (row)
                widest = Math.max(widest, Math.ceil(row.wantedWidth));
        }
        const window = menu.Window.window;
        return window ? Math.min(widest, window.width - 16) : widest;
    }
    readonly property alias opened: popup.visible
    readonly property alias popup: popup
    signal chosen(int index)

    pressScale: 0.97
    onClicked: {
        if (popup.visible) {
            popup.close();
            return;
        }
        if (menu.fetch)
            menu.entries = menu.fetch();
        popup.open();
    }

    Popup {
        id: popup
        y: menu.height + 4
        width: menu.shownWidth
        // Kept inside the window, so a menu at the right edge opens leftwards.
        margins: 8
        padding: 0
        closePolicy: Popup.CloseOnPressOutsideParent | Popup.CloseOnEscape
        background: Rectangle {
            radius: 12
            color: Proto.nav
            border.width: 1
            border.color: Qt.alpha(Proto.ink, 0.16)
        }
        contentItem: Column {
            topPadding: 6
            bottomPadding: 6
            Repeater {
                id: rows
                model: menu.entries
                delegate: Item {
                    id: entry
                    required property var modelData
                    required property int index
                    readonly property real wantedWidth: label.implicitWidth + 28
                    width: popup.width
                    height: modelData.kind === "divider" ? 9 : (modelData.kind === "item" ? 32 : 26)
                    objectName: modelData.kind === "item" ? menu.objectName + ".entry." + modelData.index : ""

                    Rectangle {
                        visible: entry.modelData.kind === "divider"
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        height: 1
                        color: Qt.alpha(Proto.hair, Proto.hair.a * 0.5)
                    }
                    Rectangle {
                        anchors.fill: parent
                        anchors.leftMargin: 4
                        anchors.rightMargin: 4
                        radius: 6
                        visible: entry.modelData.kind === "item" && hover.hovered
                        color: Qt.alpha(Proto.ink, 0.08)
                    }
                    Text {
                        id: label
                        visible: entry.modelData.kind !== "divider"
                        anchors.verticalCenter: parent.verticalCenter
                        x: 14
                        width: parent.width - 28
                        text: entry.modelData.kind === "section" ? entry.modelData.title.toUpperCase() : entry.modelData.title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font: entry.modelData.kind === "section" ? Proto.sans(9, Font.DemiBold) : Proto.sans(13)
                        color: entry.modelData.kind === "item" ? Proto.ink : Proto.ink3
                    }
                    HoverHandler {
                        id: hover
                        enabled: entry.modelData.kind === "item"
                    }
                    TapHandler {
                        enabled: entry.modelData.kind === "item"
                        onTapped: {
                            popup.close();
                            menu.chosen(entry.modelData.index);
                        }
                    }
                }
            }
        }
    }
}
