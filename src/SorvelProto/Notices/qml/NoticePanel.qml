import QtQuick
import QtQuick.Controls.Basic
import Qt5Compat.GraphicalEffects
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The pop-up list of the notice centre's notices, with the unread count, "ПРОЧИТАТЬ ВСЁ" and
// "УБРАТЬ".
FocusScope {
    id: panel

    objectName: "noticePanel"
    width: 372
    height: body.y + body.height
    focus: true
    Keys.onEscapePressed: NoticeCenter.open = false

    // The list scrolls beyond half the screen's visible height, and never beyond 520.
    readonly property real listLimit: Screen.desktopAvailableHeight > 0
                                      ? Math.min(Screen.desktopAvailableHeight / 2, 520) : 450

    component HeaderButton: ProtoButton {
        id: button

        property string title
        property color tint

        pressScale: 0.97
        implicitHeight: 24

        Text {
            anchors.centerIn: parent
            text: button.title
            color: button.tint
            font: SorvelDesign.tracked(Proto.sans(10, Font.DemiBold), 1.2)
        }
    }

    DropShadow {
        cached: true
        anchors.fill: background
        source: background
        color: Qt.rgba(0, 0, 0, 0.6)
        radius: 26
        samples: 53
        verticalOffset: 12
        transparentBorder: true
    }
    Rectangle {
        id: background
        anchors.fill: parent
        radius: 14
        color: Qt.alpha(Proto.nav, 0.98)
        border.width: 1
        border.color: Qt.alpha(Proto.ink, 0.16)
    }
    // Clicks on the panel stay on it.
    MouseArea {
        anchors.fill: parent
    }

    Item {
        id: header
        width: parent.width
        height: 46

        Row {
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10

            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "УВЕДОМЛЕНИЯ"
                color: Proto.ink2
                font: SorvelDesign.tracked(Proto.sans(10, Font.DemiBold), 2)
            }
            Rectangle {
                visible: NoticeCenter.unreadCount > 0
                anchors.verticalCenter: parent.verticalCenter
                width: unread.implicitWidth + 12
                height: 16
                radius: height / 2
                color: Proto.trim

                Text {
                    id: unread
                    anchors.centerIn: parent
                    text: NoticeCenter.unreadCount
                    color: "white"
                    font: Proto.sans(10, Font.DemiBold)
                }
            }
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10

            HeaderButton {
                objectName: "noticePanel.readAll"
                title: "ПРОЧИТАТЬ ВСЁ"
                enabled: NoticeCenter.unreadCount > 0
                tint: enabled ? Proto.trim : Proto.ink3
                onClicked: NoticeCenter.markAllRead()
            }
            HeaderButton {
                objectName: "noticePanel.clear"
                title: "УБРАТЬ"
                enabled: NoticeCenter.items.length > 0
                tint: enabled ? Proto.ink2 : Proto.ink3
                onClicked: NoticeCenter.clear()
            }
        }
    }
    Rectangle {
        id: rule
        anchors.top: header.bottom
        width: parent.width
        height: 1
        color: Qt.alpha(Proto.hair, 0.6 * Proto.hair.a)
    }
    Item {
        id: body
        anchors.top: rule.bottom
        width: parent.width
        height: NoticeCenter.items.length === 0 ? empty.implicitHeight : Math.min(list.contentHeight, panel.listLimit)

        Column {
            id: empty
            visible: NoticeCenter.items.length === 0
            width: parent.width
            topPadding: 30
            bottomPadding: 30
            spacing: 6

            Text {
                x: 24
                width: parent.width - 48
                horizontalAlignment: Text.AlignHCenter
                text: "Пока тихо"
                color: Proto.ink
                font: Proto.sans(14, Font.Medium)
            }
            Text {
                x: 24
                width: parent.width - 48
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "Здесь появятся готовые расшифровки, собранные саммари и всё, что я сделал сам."
                color: Proto.ink3
                font: Proto.sans(12)
            }
        }
        ListView {
            id: list
            objectName: "noticePanel.list"
            visible: NoticeCenter.items.length > 0
            anchors.fill: parent
            clip: true
            model: NoticeCenter.items
            ScrollBar.vertical: ScrollBar {
                policy: ScrollBar.AsNeeded
            }

            delegate: Column {
                id: entry

                required property var modelData
                required property int index

                width: ListView.view.width

                NoticeRow {
                    objectName: "noticePanel.row." + entry.index
                    width: parent.width
                    notice: entry.modelData
                    onRead: NoticeCenter.openNotice(entry.modelData.id)
                }
                Rectangle {
                    visible: entry.index < NoticeCenter.items.length - 1
                    width: parent.width
                    height: 1
                    color: Qt.alpha(Proto.hair, 0.4 * Proto.hair.a)
                }
            }
        }
    }
}
