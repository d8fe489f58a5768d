import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// One news card: the cover when there is one, the date, the title, the summary and "Читать".
ProtoButton {
    id: card

    property var article
    readonly property bool hovering: hovered

    pressScale: 0.97
    Accessible.name: "Новость: " + article.title
    Accessible.description: "Открыть полный текст"
    implicitHeight: column.implicitHeight

    background: Rectangle {
        radius: 8
        color: card.hovering ? Proto.wash : Proto.read
        border.width: 1
        border.color: Proto.hair
    }

    Column {
        id: column
        width: card.width

        NewsCover {
            visible: card.article.cover !== ""
            width: parent.width
            height: visible ? implicitHeight : 0
            url: card.article.cover
            layer.enabled: true
        }
        Column {
            width: parent.width
            padding: 14
            spacing: 8

            Text {
                visible: card.article.cardDate !== ""
                text: card.article.cardDate
                textFormat: Text.PlainText
                font: Proto.sans(11)
                color: Proto.ink3
            }
            Text {
                width: parent.width - 28
                text: card.article.title
                textFormat: Text.PlainText
                font: Proto.sans(15, Font.Medium)
                color: Proto.ink
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Text {
                width: parent.width - 28
                text: card.article.summary
                textFormat: Text.PlainText
                font: Proto.sans(13)
                color: Proto.ink2
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }
            Row {
                topPadding: 4
                spacing: 6
                Text {
                    text: "Читать"
                    textFormat: Text.PlainText
                    font: Proto.sans(12, Font.Medium)
                    color: Proto.ink2
                }
                SymbolImage {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "arrow.right"
                    pointSize: 10
                    color: Proto.ink2
                }
            }
        }
    }
}
