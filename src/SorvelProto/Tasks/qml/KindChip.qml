import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// One choice of the entry-kind selector: "Встреча", "Задача" or "Заметка" with its symbol.
ProtoButton {
    id: chip

    // The kind's label, as EntryKind names it.
    property string kind
    property bool active: false
    readonly property string symbol: kind === "Задача" ? "checkmark.square" : kind === "Заметка" ? "doc.text" : "person.2"
    readonly property color tint: active ? Proto.onLight : hovered ? Proto.ink : Proto.ink2

    implicitWidth: row.implicitWidth + 24
    implicitHeight: 30
    Accessible.name: kind
    background: Rectangle {
        radius: 4
        color: chip.active ? Proto.ink : chip.hovered ? Qt.alpha(Proto.ink, 0.12) : "transparent"
    }
    Item {
        implicitWidth: row.implicitWidth + 24
        implicitHeight: 30
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 6
            SymbolImage {
                anchors.verticalCenter: parent.verticalCenter
                name: chip.symbol
                pointSize: 10
                weight: Font.Medium
                color: chip.tint
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: chip.kind.toUpperCase()
                font: SorvelDesign.tracked(Proto.sans(10, Font.DemiBold), 1.2)
                color: chip.tint
            }
        }
    }
}
