import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// One notice of the panel; a click reads it (and opens its record).
ProtoButton {
    id: row

    // A row of NoticeCenter.items.
    required property var notice
    signal read

    pressScale: 1
    implicitHeight: content.implicitHeight + 24
    onClicked: row.read()

    readonly property color tagColor: notice.accented ? Proto.trim : Proto.ink3

    background: Rectangle {
        color: row.hovered ? Qt.alpha(Proto.ink, 0.07) : "transparent"
    }

    Row {
        id: content
        x: 16
        y: 12
        width: row.width - 32
        spacing: 12

        Rectangle {
            width: 3
            height: 30
            radius: 1.5
            color: !row.notice.unread ? Qt.alpha(Proto.ink3, 0.5 * Proto.ink3.a)
                                      : row.notice.accented ? Proto.trim : Proto.ink
        }
        Column {
            width: parent.width - 15
            spacing: 4

            Row {
                width: parent.width
                spacing: 7

                SymbolImage {
                    anchors.verticalCenter: parent.verticalCenter
                    name: row.notice.symbol
                    pointSize: 9
                    weight: Font.Medium
                    color: row.tagColor
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.notice.label
                    color: row.tagColor
                    font: SorvelDesign.tracked(Proto.sans(9, Font.DemiBold), 1.2)
                }
                Item {
                    width: Math.max(6, parent.width - x - when.implicitWidth)
                    height: 1
                }
                Text {
                    id: when
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.notice.when
                    color: row.tagColor
                    font: Proto.sans(10)
                }
            }
            Row {
                spacing: 7

                Text {
                    text: row.notice.title
                    color: row.notice.unread ? Proto.ink : Proto.ink2
                    font: Proto.sans(13, row.notice.unread ? Font.Medium : Font.Normal)
                }
                Rectangle {
                    visible: row.notice.count >= 2
                    anchors.verticalCenter: parent.verticalCenter
                    width: countText.implicitWidth + 10
                    height: 15
                    radius: height / 2
                    color: Qt.alpha(Proto.ink, 0.1)

                    Text {
                        id: countText
                        anchors.centerIn: parent
                        text: row.notice.count
                        color: Proto.ink3
                        font: Proto.sans(10, Font.DemiBold)
                    }
                }
            }
            Text {
                width: parent.width
                elide: Text.ElideRight
                maximumLineCount: 1
                text: row.notice.detail
                color: Proto.ink3
                font: Proto.sans(11)
            }
        }
    }
}
