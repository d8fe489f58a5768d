import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The chats screen's middle column: the title, "НОВЫЙ ЧАТ", the sample-chats notice while the list
// is not the server's, and the account's chats. ChatState holds and loads them; this forwards the
// clicks. Shown, it asks for the list again.
Rectangle {
    id: column

    objectName: "chatList"
    implicitWidth: 372
    color: Proto.laneBackground

    Component.onCompleted: ChatState.loadChats()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            Layout.fillWidth: true
            Layout.topMargin: 42
            implicitHeight: 46

            Text {
                anchors.left: parent.left
                anchors.leftMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                text: "ЧАТЫ"
                color: Proto.onLane2
                font: {
                    const face = Proto.sans(11, Font.DemiBold);
                    face.letterSpacing = 2;
                    return face;
                }
            }
            LaneHideControl {
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.bottom: parent.bottom
            }
        }
        ProtoButton {
            id: newChat
            objectName: "chatList.new"
            Layout.fillWidth: true
            implicitHeight: 44
            Accessible.name: "НОВЫЙ ЧАТ"
            onClicked: ChatState.startNewChat()

            Rectangle {
                anchors.fill: parent
                color: newChat.hovered ? Qt.alpha(Proto.ink, 0.05) : "transparent"
            }
            Row {
                anchors.left: parent.left
                anchors.leftMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10

                SymbolImage {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 12
                    height: 12
                    name: "plus"
                    pointSize: 12
                    weight: Font.DemiBold
                    color: newChat.hovered ? Proto.laneText : Proto.onLane2
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "НОВЫЙ ЧАТ"
                    color: newChat.hovered ? Proto.laneText : Proto.onLane2
                    font: {
                        const face = Proto.sans(12, Font.DemiBold);
                        face.letterSpacing = 1.6;
                        return face;
                    }
                }
            }
        }
        Rectangle {
            objectName: "chatList.notice"
            visible: !ChatState.live
            Layout.fillWidth: true
            implicitHeight: noticeRow.implicitHeight + 20
            color: Proto.laneCard

            RowLayout {
                id: noticeRow
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8

                SymbolImage {
                    width: 10
                    height: 10
                    name: "info.circle"
                    pointSize: 10
                    weight: Font.Light
                    color: Proto.onLane3
                }
                Text {
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    text: ChatState.failure !== "" ? ChatState.failure : "ПРИМЕРЫ ЧАТОВ - ВОЙДИ, ЧТОБЫ УВИДЕТЬ СВОИ"
                    color: Proto.onLane3
                    font: {
                        const face = Proto.sans(10, Font.DemiBold);
                        face.letterSpacing = 1.2;
                        return face;
                    }
                }
            }
        }
        Hair {
            Layout.fillWidth: true
            color: Proto.hair
        }
        ListView {
            id: rows
            objectName: "chatList.rows"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: ChatState.list
            ScrollBar.vertical: ScrollBar {
                policy: ScrollBar.AsNeeded
            }
            delegate: Column {
                id: entry
                required property var modelData
                required property int index
                width: rows.width

                ChatRow {
                    objectName: "chatList.row." + entry.index
                    width: parent.width
                    item: entry.modelData
                    isSelected: AppState.chat !== "" && AppState.chat === entry.modelData.id
                    onActivated: ChatState.open(entry.modelData.id)
                }
                Hair {
                    width: parent.width
                    color: Qt.alpha(Proto.hair, Proto.hair.a * 0.6)
                }
            }
        }
    }
}
