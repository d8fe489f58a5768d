import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// A section header of the notes tree: the folder's name in capitals, its note count and a chevron;
// a click opens or closes the section. It takes a note dragged from this window's rows and moves
// it into its folder (the notes folder itself for the last section); anything else, such as text
// or files dropped from another program, or a path that is no item of the tree, is refused.
Item {
    id: header

    // NotesTreeModel.header: {name, count, open, target}.
    property var info: ({})
    // The section's key: the folder's URL, the notes folder's for the last section.
    property string key
    readonly property bool hovering: hover.hovered
    readonly property bool targeted: drop.containsDrag
    readonly property string dragType: "application/x-sorvel-note"

    implicitHeight: 30

    // The path a drag carries: the row's own when it comes from this window, else its data.
    function draggedPath(event) {
        if (event.source && event.source.notePath !== undefined)
            return event.source.notePath;
        return event.hasText && event.formats.indexOf(header.dragType) >= 0 ? event.getDataAsString(header.dragType) : "";
    }

    Rectangle {
        anchors.fill: parent
        color: header.targeted ? Proto.ink : Proto.laneCard
        Behavior on color {
            ColorAnimation {
                duration: 140
            }
        }
    }
    HoverHandler {
        id: hover
    }
    MouseArea {
        objectName: header.objectName + ".toggle"
        anchors.fill: parent
        onClicked: NotesState.toggle(header.key)
    }
    DropArea {
        id: drop
        objectName: header.objectName + ".drop"
        anchors.fill: parent
        keys: [header.dragType]
        onEntered: drag => {
            if (!NotesState.canDrop(header.draggedPath(drag)))
                drag.accepted = false;
        }
        onDropped: event => {
            const path = header.draggedPath(event);
            if (!NotesState.canDrop(path)) {
                event.accepted = false;
                return;
            }
            NotesState.moveItem(path, header.info.target || "");
            event.acceptProposedAction();
        }
    }

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        readonly property color tone: header.targeted ? Proto.onLight : Proto.laneText

        Text {
            id: title
            objectName: header.objectName + ".name"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, parent.width - count.width - end.width - 24)
            text: header.info.name || ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: SorvelDesign.tracked(Proto.sans(11, Font.DemiBold), 1.8)
            color: parent.tone
        }
        Text {
            id: count
            objectName: header.objectName + ".count"
            anchors.verticalCenter: parent.verticalCenter
            text: String(header.info.count || 0)
            textFormat: Text.PlainText
            font: Proto.sans(11)
            color: parent.tone
            opacity: 0.6
        }
        Item {
            width: parent.width - title.width - count.width - end.width - 3 * parent.spacing
            height: 1
        }
        Item {
            id: end
            anchors.verticalCenter: parent.verticalCenter
            width: header.targeted ? dropText.implicitWidth : 10
            height: 12
            Text {
                id: dropText
                objectName: header.objectName + ".dropHere"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: header.targeted
                text: "ПЕРЕНЕСТИ СЮДА"
                font: SorvelDesign.tracked(Proto.sans(9, Font.DemiBold), 1.2)
                color: Proto.onLight
            }
            SymbolImage {
                objectName: header.objectName + ".chevron"
                anchors.centerIn: parent
                visible: !header.targeted
                name: header.info.open ? "chevron.up" : "chevron.down"
                pointSize: 8
                weight: Font.DemiBold
                color: Proto.laneText
                opacity: header.hovering ? 1 : 0.5
            }
        }
    }
}
