import QtQuick
import QtQuick.Controls.Basic
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The whole article in a sheet over the window: cover, title, date, body and "Подробнее" to its
// web page. "Закрыть" and Escape close it.
Popup {
    id: sheet

    property var article: ({})

    objectName: "news.article"
    parent: Overlay.overlay
    dim: true
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    Component.onCompleted: ModalPopups.join(this)
    padding: 0
    width: parent ? Math.max(420, Math.min(680, Math.min(560, parent.width - 40))) : 560
    height: parent ? Math.max(420, Math.min(600, parent.height - 40)) : 600
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0

    background: Rectangle {
        radius: 12
        color: Proto.read
        border.width: 1
        border.color: Proto.hair
    }

    contentItem: Item {
        Item {
            id: header
            width: parent.width
            height: 24 + Math.max(headerLabel.implicitHeight, closeButton.implicitHeight) + 24
            SectionLabel {
                id: headerLabel
                anchors.left: parent.left
                anchors.leftMargin: 24
                anchors.verticalCenter: parent.verticalCenter
                text: "Новости SORVEL"
            }
            SettingButton {
                id: closeButton
                objectName: "news.article.close"
                anchors.right: parent.right
                anchors.rightMargin: 24
                anchors.verticalCenter: parent.verticalCenter
                title: "Закрыть"
                onClicked: sheet.close()
            }
        }
        Rectangle {
            id: hair
            anchors.top: header.bottom
            width: parent.width
            height: 1
            color: Proto.hair
        }
        Flickable {
            anchors.top: hair.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            clip: true
            contentWidth: width
            contentHeight: body.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                policy: ScrollBar.AsNeeded
            }

            Column {
                id: body
                width: parent.width
                padding: 24
                spacing: 18

                Item {
                    visible: sheet.article.cover !== undefined && sheet.article.cover !== ""
                    width: parent.width - 48
                    height: visible ? coverImage.implicitHeight : 0
                    NewsCover {
                        id: coverImage
                        width: parent.width
                        height: implicitHeight
                        url: sheet.article.cover || ""
                    }
                }
                Text {
                    objectName: "news.article.title"
                    width: parent.width - 48
                    text: sheet.article.title || ""
                    textFormat: Text.PlainText
                    font: Proto.sans(22, Font.Medium)
                    color: Proto.ink
                    wrapMode: Text.Wrap
                }
                Text {
                    visible: (sheet.article.sheetDate || "") !== ""
                    text: sheet.article.sheetDate || ""
                    textFormat: Text.PlainText
                    font: Proto.sans(12)
                    color: Proto.ink3
                }
                TextEdit {
                    width: parent.width - 48
                    text: sheet.article.bodyText || ""
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    font: Proto.sans(14)
                    color: Proto.ink2
                }
                SettingButton {
                    objectName: "news.article.more"
                    visible: (sheet.article.destination || "") !== ""
                    kind: "strong"
                    title: "Подробнее"
                    onClicked: NewsState.openDestination(sheet.article.destination)
                }
            }
        }
    }
}
