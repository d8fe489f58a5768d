import QtQuick
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// One source of an answer: its title line, unfolding to its quote and a way into the record.
ColumnLayout {
    id: disclosure

    property string cardID
    // A source map of a card's `sources`.
    property var source: ({})
    property bool compact: true
    property bool expanded: false

    spacing: 6

    ProtoButton {
        objectName: "source.title"
        Layout.fillWidth: true
        implicitHeight: Math.max(disclosure.compact ? 32 : 24, row.implicitHeight + (disclosure.compact ? 18 : 0))
        Accessible.name: disclosure.source.title || ""
        onClicked: disclosure.expanded = !disclosure.expanded
        background: Rectangle {
            radius: 14
            color: disclosure.compact ? Proto.wash : "transparent"
        }
        RowLayout {
            id: row
            anchors.fill: parent
            anchors.margins: disclosure.compact ? 9 : 0
            spacing: 7

            SymbolImage {
                visible: disclosure.compact
                name: "doc.text"
                pointSize: 12
                color: Proto.ink2
            }
            Text {
                Layout.fillWidth: !disclosure.compact ? false : true
                text: disclosure.source.title || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font: Proto.sans(11)
                color: Proto.ink2
            }
            SymbolImage {
                visible: disclosure.compact
                name: "chevron.right"
                pointSize: 10
                color: Proto.ink2
                rotation: disclosure.expanded ? 90 : 0
            }
        }
    }
    Rectangle {
        visible: disclosure.expanded && (disclosure.source.quote || "") !== ""
        Layout.fillWidth: true
        implicitHeight: quote.implicitHeight + (disclosure.compact ? 0 : 24)
        radius: 14
        color: disclosure.compact ? "transparent" : Proto.wash

        TextEdit {
            id: quote
            x: disclosure.compact ? 0 : 12
            y: disclosure.compact ? 0 : 12
            width: parent.width - 2 * x
            text: disclosure.source.quote || ""
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font: Proto.sans(12)
            color: Proto.ink2
        }
    }
    WidgetTextButton {
        objectName: "source.open"
        visible: disclosure.expanded
        title: "Открыть в записи"
        onClicked: AssistantViews.openSource(disclosure.cardID, disclosure.source.index)
    }
}
