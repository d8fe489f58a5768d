import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// A lane row's mark that the record is in the AI memory: a brain and the fact count. Hidden while
// the bank holds no entry for the key.
Item {
    id: badge

    required property string key
    property color tint: Proto.ink2

    readonly property int revision: MemoryBank.revision
    readonly property string label: { revision; return MemoryBank.badgeText(key); }

    visible: label !== ""
    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight
    Accessible.role: Accessible.StaticText
    Accessible.name: { revision; return MemoryBank.badgeLabel(key); }

    Row {
        id: row
        spacing: 5
        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            name: "brain"
            pointSize: 10
            weight: Font.DemiBold
            color: badge.tint
        }
        Text {
            objectName: badge.objectName + ".text"
            anchors.verticalCenter: parent.verticalCenter
            text: badge.label
            textFormat: Text.PlainText
            font: Proto.sans(12)
            color: badge.tint
        }
    }
    Tip {
        text: badge.Accessible.name
        edge: "bottom"
    }
}
