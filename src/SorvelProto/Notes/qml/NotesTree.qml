import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The notes screen's list column: the title row that makes folders and notes, the folder sections
// (each top-level folder, then the notes without a folder) under headers that stay pinned while
// their rows scroll, and the footer with the notes folder's place. It owns no data: everything is
// the notes state's. Each time it comes on screen the notes folder is read again.
Rectangle {
    id: tree

    // The column keeps between these widths whatever it is offered; the background fills it all.
    readonly property real minimumWidth: 320
    readonly property real maximumWidth: 460
    readonly property alias column: column

    objectName: "notesTree"
    implicitWidth: 372
    color: Proto.bg

    Component.onCompleted: NotesState.load()

    NotesTreeModel {
        id: sections
    }

    Column {
        id: column
        objectName: "notesTree.column"
        width: Math.max(tree.minimumWidth, Math.min(tree.maximumWidth, tree.width))
        height: parent.height

        // The title row, under 42 points of free space.
        Item {
            width: parent.width
            height: 42 + 46

            Row {
                anchors.left: parent.left
                anchors.leftMargin: 20
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.bottom: parent.bottom
                height: 46
                spacing: 9

                SymbolImage {
                    id: headIcon
                    anchors.verticalCenter: parent.verticalCenter
                    name: "folder"
                    pointSize: 12
                    weight: Font.Medium
                    color: Proto.onLane2
                }
                Text {
                    id: headTitle
                    objectName: "notesTree.title"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "ЗАМЕТКИ"
                    font: SorvelDesign.tracked(Proto.sans(12, Font.DemiBold), 2.2)
                    color: Proto.onLane2
                }
                Item {
                    width: parent.width - headIcon.width - headTitle.width - newFolder.width - newNote.width - 4 * parent.spacing
                    height: 1
                }
                LaneIconButton {
                    id: newFolder
                    objectName: "notesTree.newFolder"
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "folder.badge.plus"
                    hint: "Новая папка"
                    onClicked: NotesState.createFolder()
                }
                LaneIconButton {
                    id: newNote
                    objectName: "notesTree.newNote"
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "square.and.pencil"
                    hint: "Новая заметка"
                    shortcut: Reread.after(Hotkeys.revision, Hotkeys.label("newNote"))
                    onClicked: NotesState.createNote()
                }
            }
        }
        Hair {
            color: Proto.laneRule
        }

        ListView {
            id: list
            objectName: "notesTree.list"
            width: parent.width
            height: parent.height - (42 + 46) - 1 - footer.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: sections
            // Every section keeps a row, so every header is drawn; the current one stays at the top.
            section.property: "section"
            section.criteria: ViewSection.FullString
            section.labelPositioning: ViewSection.CurrentLabelAtStart | ViewSection.InlineLabels
            section.delegate: FolderHeader {
                required property string section
                objectName: "notesTree.header." + (info.name || "")
                width: ListView.view.width
                z: 2
                key: section
                info: Reread.after(sections.revision, sections.header(section))
            }
            delegate: Column {
                id: entry
                required property int index
                required property string kind
                required property string url
                required property string name
                required property string icon
                required property string kindText
                required property string time
                required property string size
                width: ListView.view.width

                NoteRow {
                    objectName: "notesTree.row." + entry.name
                    visible: entry.kind === "note"
                    width: parent.width
                    node: ({
                            "url": entry.url,
                            "name": entry.name,
                            "icon": entry.icon,
                            "kindText": entry.kindText,
                            "time": entry.time,
                            "size": entry.size
                        })
                }
                Hair {
                    visible: entry.kind === "note"
                    color: Qt.alpha(Proto.laneRule, 0.7)
                }
            }
        }

        Item {
            id: footer
            width: parent.width
            height: 40

            Hair {
                anchors.top: parent.top
                color: Proto.laneRule
            }
            Row {
                anchors.left: parent.left
                anchors.leftMargin: 20
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8

                SymbolImage {
                    id: driveIcon
                    anchors.verticalCenter: parent.verticalCenter
                    name: "internaldrive"
                    pointSize: 10
                    weight: Font.Light
                    color: Proto.onLane3
                }
                Text {
                    objectName: "notesTree.path"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - driveIcon.width - reveal.width - 2 * parent.spacing
                    text: Reread.after([NotesState.total, sections.revision], NotesState.pathFor(""))
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                    font: Proto.sans(11)
                    color: Proto.onLane3
                }
                LaneIconButton {
                    id: reveal
                    objectName: "notesTree.reveal"
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "arrow.up.forward.app"
                    hint: "Показать в файловом менеджере"
                    onClicked: NotesState.revealItem("")
                }
            }
        }
    }
}
