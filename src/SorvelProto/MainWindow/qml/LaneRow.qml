import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design
import Sorvel.Proto.People

// One record of the lane: its symbol or its voices, title and status, time and length; a click
// opens it, the chevron unfolds its participants and the delete entry, a right click offers
// deletion. The lane's model gives every text; hover and press are not animated.
Rectangle {
    id: row

    property int itemID
    property string kind
    property string title
    property string subtitle
    // The status line is a failed record's "повторить".
    property bool retry: false
    property string when
    property string duration
    // Empty when the row draws its voices.
    property string symbol
    property var shares: []
    property var participants: []
    property string hint
    property string madeGlyph
    property bool isSelected: false
    property bool open: false

    signal activated
    signal disclosed
    signal deleteRequested
    signal retryRequested

    readonly property bool hovering: hover.hovered
    readonly property bool pressed: tracker.pressed
    readonly property color fg: isSelected ? (Proto.laneIsLight ? "white" : Proto.darkInk) : Proto.laneText
    readonly property color accentOnRow: isSelected ? Proto.laneBackground : Qt.alpha(Proto.laneText, 0.62)

    implicitHeight: column.implicitHeight
    color: isSelected ? Proto.laneText : pressed ? Proto.laneCard : hovering ? Proto.laneHover : "transparent"

    HoverHandler {
        id: hover
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: eventPoint => {
            const at = eventPoint.position;
            contextMenu.x = at.x;
            contextMenu.y = at.y;
            contextMenu.open();
        }
    }

    Column {
        id: column
        width: parent.width

        Item {
            width: parent.width
            height: body.implicitHeight

            ProtoButton {
                id: body
                objectName: row.objectName + ".body"
                width: parent.width
                pressScale: 0.995
                Accessible.name: row.title
                Accessible.selected: row.isSelected
                onClicked: row.activated()

                PressTracker {
                    id: tracker
                }

                RowLayout {
                    width: body.width
                    spacing: 12

                    Item {
                        Layout.leftMargin: 20
                        Layout.topMargin: 13
                        Layout.bottomMargin: 13
                        Layout.alignment: Qt.AlignTop
                        implicitWidth: row.symbol !== "" ? 13 : pips.implicitWidth
                        implicitHeight: row.symbol !== "" ? 15 : 16

                        SymbolImage {
                            visible: row.symbol !== ""
                            y: 2
                            width: 13
                            height: 13
                            name: row.symbol
                            pointSize: 11
                            weight: Font.Medium
                            color: row.accentOnRow
                        }
                        VoicePips {
                            id: pips
                            objectName: row.objectName + ".pips"
                            visible: row.symbol === ""
                            y: 3
                            shares: row.symbol === "" ? row.shares : []
                            inverted: row.isSelected
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.topMargin: 13
                        Layout.bottomMargin: 13
                        Layout.alignment: Qt.AlignTop
                        spacing: 3

                        Text {
                            objectName: row.objectName + ".title"
                            Layout.fillWidth: true
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            text: row.title
                            color: row.fg
                            font: Proto.sans(14, Font.Medium)
                        }
                        Text {
                            objectName: row.objectName + ".subtitle"
                            visible: row.subtitle !== ""
                            Layout.fillWidth: true
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            text: row.subtitle
                            color: row.accentOnRow
                            font: Proto.sans(12)

                            // Above the row's button, so the click retries instead of opening.
                            MouseArea {
                                objectName: row.objectName + ".retry"
                                anchors.fill: parent
                                visible: row.retry
                                cursorShape: Qt.PointingHandCursor
                                onClicked: row.retryRequested()
                            }
                        }
                    }
                    ColumnLayout {
                        Layout.leftMargin: 8
                        Layout.rightMargin: 6 + 14 + 22
                        Layout.topMargin: 13
                        Layout.bottomMargin: 13
                        Layout.alignment: Qt.AlignTop
                        spacing: 3

                        RowLayout {
                            Layout.alignment: Qt.AlignRight
                            spacing: 5
                            SymbolImage {
                                objectName: row.objectName + ".made"
                                visible: row.madeGlyph !== ""
                                name: row.madeGlyph
                                pointSize: 9
                                weight: Font.Medium
                                color: Qt.alpha(row.fg, 0.55)
                            }
                            Text {
                                text: row.when
                                color: Qt.alpha(row.fg, 0.85)
                                font: Proto.sans(13, Font.Medium)
                            }
                        }
                        Text {
                            visible: row.duration !== ""
                            Layout.alignment: Qt.AlignRight
                            text: row.duration
                            color: Qt.alpha(row.fg, 0.55)
                            font: Proto.sans(11)
                        }
                        MemoryRowBadge {
                            objectName: row.objectName + ".memory"
                            Layout.alignment: Qt.AlignRight
                            key: "record:" + row.itemID
                            tint: Qt.alpha(row.fg, 0.7)
                        }
                    }
                }
            }
            LaneDisclosureButton {
                objectName: row.objectName + ".disclosure"
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.rightMargin: 14
                anchors.topMargin: 12
                open: row.open
                tint: row.accentOnRow
                hint: row.hint
                onClicked: {
                    row.open = !row.open;
                    row.disclosed();
                }
            }
        }
        Column {
            objectName: row.objectName + ".participants"
            visible: row.open && row.participants.length > 0
            x: 20
            width: parent.width - 40
            bottomPadding: 13
            spacing: 7

            Repeater {
                model: row.open ? row.participants : []
                delegate: RowLayout {
                    required property var modelData
                    width: parent.width
                    spacing: 9
                    SpeakerAvatar {
                        name: modelData.name
                        size: 20
                        tint: row.fg
                    }
                    Text {
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                        text: modelData.name
                        color: row.fg
                        font: Proto.sans(13)
                    }
                    Text {
                        Layout.leftMargin: 8
                        text: modelData.percent + "%"
                        color: Qt.alpha(row.fg, 0.55)
                        font: Proto.sans(11)
                    }
                }
            }
        }
        MenuRow {
            objectName: row.objectName + ".delete"
            visible: row.open
            width: parent.width
            tint: row.accentOnRow
            horizontalPadding: 20
            item: MenuItem {
                title: "Удалить"
                icon: "trash"
                destructive: true
            }
            onClicked: {
                row.open = false;
                row.deleteRequested();
            }
        }
    }

    Popup {
        id: contextMenu
        padding: 0
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: Rectangle {
            radius: 10
            color: Proto.nav
            border.width: 1
            border.color: Qt.alpha(Proto.ink, 0.16)
        }
        MenuRow {
            objectName: row.objectName + ".contextDelete"
            width: 200
            item: MenuItem {
                title: "Удалить…"
                icon: "trash"
                destructive: true
            }
            onClicked: {
                contextMenu.close();
                row.deleteRequested();
            }
        }
    }
}
