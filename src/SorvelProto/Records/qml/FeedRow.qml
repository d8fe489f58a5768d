import QtQuick
import QtQuick.Controls.Basic
import Sorvel.DesignSystem
import Sorvel.Proto.Design
import Sorvel.Proto.Records

// One record of the feed: its mark, title, status line, kind, time and length, in one line (or,
// narrower than the wide layout needs, with the status under the title and the length under
// the time). A click opens the record; the context menu renames it in place.
ProtoButton {
    id: row

    required property FeedModel feed
    required property int index
    required property int recordId
    required property string title
    required property string shortTitle
    required property string when
    required property string duration
    required property var shares
    required property string subtitle
    required property string kindLabel
    required property string markKind
    required property string markSymbol
    required property bool renamable

    readonly property bool renaming: feed.renamingID === recordId
    readonly property bool wide: feed.wideLayout(width)
    readonly property real innerWidth: width - 56

    objectName: "feedRow"
    pressScale: 0.998
    implicitHeight: 44
    Accessible.name: shortTitle

    onClicked: feed.open(recordId)

    background: Rectangle {
        color: row.hovered ? Qt.alpha(Proto.ink, 0.05) : "transparent"

        Hair {
            anchors.bottom: parent.bottom
            color: Qt.alpha(Proto.hair, Proto.hair.a * 0.5)
        }
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: eventPoint => {
            if (!row.renamable)
                return;
            menu.x = eventPoint.position.x;
            menu.y = eventPoint.position.y;
            menu.open = true;
        }
    }

    ProtoMenu {
        id: menu
        objectName: "rowMenu"
        width: 1
        height: 1
        items: [
            MenuItem {
                title: "Переименовать"
                action: () => row.feed.startRename(row.recordId)
            }
        ]
    }

    Item {
        id: content
        x: 28
        width: row.innerWidth
        height: row.height

        Item {
            id: mark
            width: 26
            height: parent.height

            SymbolImage {
                anchors.centerIn: parent
                visible: row.markKind === "symbol"
                name: row.markSymbol
                pointSize: 12
                weight: Font.Light
                color: Proto.ink3
            }
            VoicePips {
                anchors.verticalCenter: parent.verticalCenter
                visible: row.markKind === "pips"
                shares: row.markKind === "pips" ? row.shares : []
            }
            VoiceTrack {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                height: 5
                visible: row.markKind === "track"
                shares: row.markKind === "track" ? row.shares : []
            }
        }

        // Wide: mark, title, status | kind, time, length, each in its own column.
        Item {
            id: wideEnds
            visible: row.wide
            anchors.right: parent.right
            width: 92 + 14 + 96 + 14 + 56
            height: parent.height

            Text {
                objectName: "kindLabel"
                width: 92
                anchors.verticalCenter: parent.verticalCenter
                horizontalAlignment: Text.AlignRight
                text: row.kindLabel
                font: SorvelDesign.tracked(Proto.sans(10, Font.DemiBold), 1.2)
                color: Proto.ink3
                elide: Text.ElideLeft
            }
            Text {
                x: 92 + 14
                width: 96
                anchors.verticalCenter: parent.verticalCenter
                horizontalAlignment: Text.AlignRight
                text: row.when
                font: Proto.sans(12, Font.Medium)
                color: Proto.ink2
            }
            Text {
                x: 92 + 14 + 96 + 14
                width: 56
                anchors.verticalCenter: parent.verticalCenter
                horizontalAlignment: Text.AlignRight
                text: row.duration
                font: Proto.sans(11, Font.Normal)
                color: Proto.ink3
            }
        }

        // Compact: the time over the length, 84 wide.
        Column {
            id: compactEnds
            visible: !row.wide
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 84
            spacing: 3

            Text {
                width: parent.width
                horizontalAlignment: Text.AlignRight
                text: row.when
                font: Proto.sans(12, Font.Medium)
                color: Proto.ink2
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignRight
                text: row.duration
                font: Proto.sans(11, Font.Normal)
                color: Proto.ink3
            }
        }

        // The title and the status line share what is left; the title keeps its width first.
        Item {
            id: middle
            readonly property real available: Math.max(0, (row.wide ? wideEnds.x - 12 : compactEnds.x - 14) - x)
            x: mark.width + 14
            width: available
            height: parent.height

            Text {
                id: titleText
                visible: !row.renaming
                width: Math.min(implicitWidth, middle.available)
                y: row.wide || statusText.text === "" ? (parent.height - height) / 2
                                                      : (parent.height - height - 3 - statusText.height) / 2
                text: row.shortTitle
                font: Proto.sans(14, Font.Medium)
                color: Proto.ink
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            Loader {
                id: field
                active: row.renaming
                width: middle.available
                anchors.verticalCenter: row.wide ? parent.verticalCenter : undefined
                y: row.wide ? 0 : titleText.y
                sourceComponent: TextInput {
                    objectName: "renameField"
                    width: field.width
                    font: Proto.sans(14, Font.Medium)
                    color: Proto.ink
                    selectionColor: Qt.alpha(Proto.ink, 0.25)
                    selectByMouse: true
                    clip: true
                    Component.onCompleted: {
                        text = row.title;
                        forceActiveFocus();
                    }
                    Keys.onReturnPressed: row.feed.commitRename(row.recordId, text)
                    Keys.onEnterPressed: row.feed.commitRename(row.recordId, text)
                    Keys.onEscapePressed: row.feed.cancelRename()
                    onActiveFocusChanged: {
                        if (!activeFocus && row.feed.renamingID === row.recordId)
                            row.feed.commitRename(row.recordId, text);
                    }
                }
            }
            Text {
                id: statusText
                objectName: "statusLine"
                visible: text !== "" && !(row.renaming && row.wide)
                x: row.wide ? Math.min(titleText.width, middle.available) + 14 : 0
                y: row.wide ? (parent.height - height) / 2 : titleText.y + titleText.height + 3
                width: Math.max(0, row.wide ? middle.available - x : middle.available)
                text: row.subtitle
                font: Proto.sans(12, Font.Normal)
                color: Proto.trim
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }
    }
}
