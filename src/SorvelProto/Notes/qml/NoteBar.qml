import QtQuick
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// A bar of the note editor that says what went wrong, in the accent colour, with its buttons
// (the children) at the end and a faint hairline under it.
Item {
    id: bar

    property string text
    // The row hangs from its top (a long text wraps below the buttons' line).
    property bool alignTop: false
    default property alias buttons: buttonRow.data

    implicitHeight: row.implicitHeight + 22

    RowLayout {
        id: row
        x: 24
        y: 11
        width: parent.width - 48
        spacing: 8

        SymbolImage {
            Layout.alignment: bar.alignTop ? Qt.AlignTop : Qt.AlignVCenter
            Layout.topMargin: bar.alignTop ? 3 : 0
            name: "exclamationmark.triangle"
            pointSize: 11
            weight: Font.Medium
            color: Proto.trim
        }
        Text {
            objectName: bar.objectName + ".text"
            Layout.fillWidth: true
            Layout.alignment: bar.alignTop ? Qt.AlignTop : Qt.AlignVCenter
            text: bar.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            lineHeightMode: Text.FixedHeight
            lineHeight: Math.ceil(fontMetrics.height) + 2
            font: Proto.sans(12)
            color: Proto.trim
            FontMetrics {
                id: fontMetrics
                font: Proto.sans(12)
            }
        }
        Row {
            id: buttonRow
            Layout.alignment: bar.alignTop ? Qt.AlignTop : Qt.AlignVCenter
            spacing: 8
        }
    }
    Hair {
        anchors.bottom: parent.bottom
        color: Qt.alpha(Proto.hair, Proto.hair.a * 0.5)
    }
}
