import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// One result of the global search: the kind's symbol, the title over its context, the kind's label.
ProtoButton {
    id: row

    // A row of SearchState.rows.
    required property var item
    property bool active

    objectName: "foundRow." + item.id
    pressScale: 1
    implicitHeight: label.implicitHeight + 22

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(Proto.ink.r, Proto.ink.g, Proto.ink.b, SearchState.rowTint(row.active, row.hovered))

        Row {
            id: label

            anchors.left: parent.left
            anchors.leftMargin: 18
            anchors.right: parent.right
            anchors.rightMargin: 18
            anchors.verticalCenter: parent.verticalCenter
            spacing: 13

            Item {
                width: 16
                height: texts.height
                SymbolImage {
                    anchors.centerIn: parent
                    name: row.item.symbol
                    pointSize: 12
                    weight: Font.Light
                    color: SearchState.accentSymbol(row.active) ? Proto.trim : Proto.ink3
                }
            }
            Column {
                id: texts

                width: label.width - 16 - kind.width - 2 * label.spacing - 10
                spacing: 3
                Text {
                    width: parent.width
                    textFormat: Text.PlainText
                    text: row.item.title
                    font: Proto.sans(14, Font.Medium)
                    color: Proto.ink
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Text {
                    width: parent.width
                    textFormat: Text.PlainText
                    text: row.item.context
                    font: Proto.sans(11)
                    color: Proto.ink3
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            Text {
                id: kind

                anchors.verticalCenter: parent.verticalCenter
                leftPadding: 10
                text: row.item.label
                font: {
                    const face = Proto.sans(9, Font.DemiBold);
                    face.letterSpacing = 1.2;
                    return face;
                }
                color: Proto.ink3
            }
        }
    }
}
