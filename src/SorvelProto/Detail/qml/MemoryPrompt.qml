import QtQuick
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The bar under a link's tab row that offers to put the link into the memory chat answers draw
// on. Its look follows the memory's own answer, so a refused addition never looks remembered.
Item {
    id: prompt

    required property DetailState detail
    readonly property bool remembered: detail.remembered

    objectName: "detail.memoryPrompt"
    implicitHeight: row.implicitHeight + 24

    RaisedBar {
        anchors.fill: parent
        edge: "bottom"
    }
    ReadingColumn {
        id: reading
        anchors.fill: parent
    }
    RowLayout {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        x: reading.column.x + 28
        width: reading.column.width - 56
        spacing: 12

        SymbolImage {
            name: prompt.remembered ? "checkmark.circle" : "circle.dashed"
            pointSize: 12
            weight: Font.Light
            color: prompt.remembered ? Proto.ink2 : Proto.trim
        }
        ColumnLayout {
            spacing: 2
            Text {
                objectName: "detail.memoryPrompt.state"
                text: prompt.remembered ? "В ответах чата" : "Не в ответах чата"
                font: Proto.sans(13, Font.Medium)
                color: Proto.ink
            }
            Text {
                text: prompt.remembered ? "Ответы в чате будут учитывать эту ссылку"
                                        : "Расшифровка есть, но в ответы чата это пока не попадёт"
                font: Proto.sans(11)
                color: Proto.ink2
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: 8
        }
        CapsButton {
            objectName: "detail.memoryPrompt.remember"
            visible: !prompt.remembered
            title: "ЗАПОМНИТЬ"
            kind: "primary"
            onClicked: prompt.detail.remember()
        }
    }
}
