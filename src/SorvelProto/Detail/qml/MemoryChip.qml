import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// Stand-in for the memory's chip until the memory lands: whether the record is in the memory
// (MemoryBank.has of "record:<id>", never while there is no memory) and the toggle's call. It
// never shows a record as remembered that the memory did not take.
ProtoButton {
    id: chip

    required property DetailState detail

    objectName: "detail.memoryChip"
    pressScale: 0.97
    implicitWidth: row.implicitWidth + 22
    implicitHeight: 26
    background: Rectangle {
        radius: 13
        color: Qt.alpha(Proto.ink, chip.hovered ? 0.14 : 0.06)
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            name: chip.detail.remembered ? "checkmark.circle" : "circle.dashed"
            pointSize: 10
            color: chip.detail.remembered ? Proto.ink2 : Proto.trim
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: chip.detail.remembered ? "В ответах чата" : "Не в ответах чата"
            font: Proto.sans(11, Font.Medium)
            color: Proto.ink2
        }
    }
    onClicked: chip.detail.toggleMemory()
}
