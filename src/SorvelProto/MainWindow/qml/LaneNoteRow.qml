import QtQuick
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// A favourite note in the lane. The notes screens' NoteRow(node:isSelected:onSelect:notes:) goes
// here once the notes state has it; until then, the note's name on a plain row.
ProtoButton {
    id: row

    property string name
    property bool isSelected: false

    pressScale: 0.995
    implicitHeight: 46
    Accessible.name: name

    background: Rectangle {
        color: row.isSelected ? Proto.laneText : row.hovered ? Proto.laneHover : "transparent"
    }
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        spacing: 12
        SymbolImage {
            name: "doc.text"
            pointSize: 11
            weight: Font.Medium
            color: row.isSelected ? Proto.laneBackground : Qt.alpha(Proto.laneText, 0.62)
        }
        Text {
            Layout.fillWidth: true
            elide: Text.ElideRight
            text: row.name
            color: row.isSelected ? (Proto.laneIsLight ? "white" : Proto.darkInk) : Proto.laneText
            font: Proto.sans(14, Font.Medium)
        }
    }
}
