import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design
import Sorvel.Proto.Playback

// One note in a list: kind icon, name, kind text, edit time and size on one line, an action strip
// under it behind the disclosure button, and a context menu. A click opens the note (or runs
// `selectAction` when the caller gives one); the line drags as the note's path, which the notes
// tree's folder headers take. Names come from the disk and are shown as plain text.
Item {
    id: row

    // What NotesState.noteRow gives: {url, name, icon, kindText, time, size}.
    property var node: ({})
    // When set it alone decides the highlight; otherwise the notes state's open note does.
    property var isSelected: undefined
    // When set a click runs it instead of opening the note.
    property var selectAction: null
    property bool open: false

    readonly property string url: node && node.url ? node.url : ""
    readonly property bool hovering: hover.hovered
    readonly property bool active: isSelected !== undefined && isSelected !== null ? isSelected
                                                                                   : url !== "" && NotesState.selected === url
    readonly property bool deleting: Reread.after(NotesState.deletingURLs, NotesState.isDeletingURL(url))
    readonly property color fg: active ? Proto.onLight : Proto.laneText
    readonly property color accent: active ? Proto.bg : Proto.onLane3
    readonly property color background: active ? Proto.ink : hovering ? Proto.laneHover : "transparent"
    // The internal type a drag carries; only the notes' own drop targets know it.
    readonly property string dragType: "application/x-sorvel-note"

    implicitHeight: stack.implicitHeight
    Accessible.name: node && node.name ? node.name : ""

    function choose() {
        if (row.selectAction)
            row.selectAction();
        else
            NotesState.openNote(row.url);
        Sounds.tap("swipe_right");
    }

    Rectangle {
        anchors.fill: parent
        color: row.background
    }
    HoverHandler {
        id: hover
    }

    Column {
        id: stack
        width: parent.width

        Item {
            id: mainLine
            width: parent.width
            implicitHeight: line.implicitHeight + 26

            MouseArea {
                id: lineArea
                objectName: row.objectName + ".line"
                anchors.fill: parent
                anchors.rightMargin: 50
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                drag.target: capsule
                drag.threshold: 6
                onPressed: mouse => {
                    if (mouse.button === Qt.RightButton) {
                        contextMenu.openAt(lineArea, mouse.x, mouse.y);
                        return;
                    }
                    const at = lineArea.mapToItem(capsule.parent, mouse.x, mouse.y);
                    capsule.x = at.x - 16;
                    capsule.y = at.y - 16;
                }
                onReleased: mouse => {
                    if (capsule.Drag.active)
                        capsule.Drag.drop();
                }
                onClicked: mouse => {
                    if (mouse.button === Qt.LeftButton)
                        row.choose();
                }
            }

            Row {
                id: line
                x: 20
                y: 13
                width: parent.width - 20 - 6 - 50
                spacing: 12

                Item {
                    width: 13
                    height: 13
                    y: 2
                    SymbolImage {
                        objectName: row.objectName + ".icon"
                        anchors.centerIn: parent
                        name: row.node.icon || "doc.text"
                        pointSize: 11
                        weight: Font.Medium
                        color: row.accent
                    }
                }
                Column {
                    id: titleBlock
                    width: line.width - 13 - timeBlock.width - handle.width - 3 * line.spacing - 8
                    spacing: 3
                    Text {
                        objectName: row.objectName + ".name"
                        width: parent.width
                        text: row.node.name || ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font: Proto.sans(14, Font.Medium)
                        color: row.fg
                    }
                    Text {
                        objectName: row.objectName + ".kind"
                        width: parent.width
                        text: row.node.kindText || ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font: Proto.sans(12)
                        color: row.accent
                    }
                }
                Column {
                    id: timeBlock
                    spacing: 3
                    Text {
                        objectName: row.objectName + ".time"
                        anchors.right: parent.right
                        text: row.node.time || ""
                        textFormat: Text.PlainText
                        font: Proto.sans(13, Font.Medium)
                        color: Qt.alpha(row.fg, 0.85)
                    }
                    Text {
                        objectName: row.objectName + ".size"
                        anchors.right: parent.right
                        text: row.node.size || ""
                        textFormat: Text.PlainText
                        font: Proto.sans(11)
                        color: Qt.alpha(row.fg, 0.55)
                    }
                }
                Item {
                    id: handle
                    width: 14
                    height: 14
                    y: 3
                    SymbolImage {
                        anchors.centerIn: parent
                        name: "line.3.horizontal"
                        pointSize: 11
                        weight: Font.Light
                        color: Qt.alpha(row.fg, row.hovering ? 0.5 : 0)
                    }
                }
            }

            LaneDisclosureButton {
                objectName: row.objectName + ".disclosure"
                anchors.right: parent.right
                anchors.rightMargin: 14
                y: 12
                open: row.open
                tint: row.accent
                hint: "Действия заметки"
                onClicked: {
                    row.open = !row.open;
                    Sounds.tap("timeline_day_open");
                }
            }
        }

        MenuRow {
            objectName: row.objectName + ".stripDelete"
            visible: row.open
            width: parent.width
            horizontalPadding: 20
            tint: row.accent
            enabled: !row.deleting
            item: MenuItem {
                title: "Удалить"
                icon: "trash"
                destructive: true
            }
            onClicked: {
                row.open = false;
                NotesState.trash(row.url);
            }
        }
    }

    // What a drag shows under the pointer; it lives in the window so nothing clips it.
    Rectangle {
        id: capsule
        objectName: row.objectName + ".drag"
        parent: row.Window.window ? row.Window.window.contentItem : row
        visible: Drag.active
        z: 1000
        height: 32
        width: capsuleRow.implicitWidth + 24
        radius: 16
        color: Proto.nav
        // Read by the drop targets of this window.
        readonly property string notePath: row.url

        Drag.active: lineArea.drag.active
        Drag.dragType: Drag.Internal
        Drag.keys: [row.dragType]
        Drag.mimeData: {
            let data = {};
            data[row.dragType] = row.url;
            data["text/plain"] = row.url;
            return data;
        }
        Drag.hotSpot.x: 16
        Drag.hotSpot.y: 16

        Row {
            id: capsuleRow
            anchors.centerIn: parent
            spacing: 8
            SymbolImage {
                anchors.verticalCenter: parent.verticalCenter
                name: "doc.text"
                pointSize: 11
                weight: Font.Medium
                color: Proto.ink
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: row.node.name || ""
                textFormat: Text.PlainText
                maximumLineCount: 1
                font: Proto.sans(13, Font.Medium)
                color: Proto.ink
            }
        }
    }

    NoteRowMenu {
        id: contextMenu
        objectName: row.objectName + ".menu"
        url: row.url
        deleting: row.deleting
    }
}
