import QtQuick
import QtQuick.Controls.Basic
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The capsule in a record's or a note's header: whether the item is in the AI memory, waiting in
// the server's queue or being broken into facts; a click adds it or takes it out. Everything it
// shows comes from the memory bank, redrawn at each of its changes.
ProtoButton {
    id: chip

    // "record:<id>" or "note:<path>".
    required property string key
    required property string title
    // The record's id, or -1 for a note.
    property int item: -1
    // A note's text, asked only when an addition really starts.
    property var noteText: function () { return ""; }

    readonly property int revision: MemoryBank.revision
    readonly property string chipText: { revision; return MemoryBank.chipLabel(key); }
    readonly property bool spinning: { revision; return MemoryBank.chipSpinning(key); }
    readonly property bool settled: { revision; return MemoryBank.chipSettled(key); }
    readonly property bool remembered: { revision; return MemoryBank.has(key); }
    readonly property color tone: settled ? Proto.ink2 : Qt.alpha(Proto.trim, hovered ? 1 : 0.85)

    objectName: "memoryChip"
    pressScale: 0.97
    implicitWidth: row.implicitWidth + 22
    implicitHeight: 26
    Accessible.name: chipText
    Accessible.description: hint.text
    background: Rectangle {
        radius: 4
        color: chip.settled ? (chip.hovered ? Qt.alpha(Proto.ink, 0.1) : "transparent")
                            : Qt.alpha(Proto.trim, chip.hovered ? 0.18 : 0.12)
    }
    Tip {
        id: hint
        text: { chip.revision; return MemoryBank.chipHint(chip.key); }
        edge: "bottom"
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Item {
            anchors.verticalCenter: parent.verticalCenter
            width: 12
            height: 12
            BusyIndicator {
                objectName: "memoryChip.spinner"
                anchors.centerIn: parent
                visible: chip.spinning
                running: visible
                scale: 0.6
            }
            SymbolImage {
                anchors.centerIn: parent
                visible: !chip.spinning
                name: chip.remembered ? "checkmark" : "brain"
                pointSize: 10
                weight: Font.DemiBold
                color: chip.tone
            }
        }
        Text {
            objectName: "memoryChip.label"
            anchors.verticalCenter: parent.verticalCenter
            text: chip.chipText
            textFormat: Text.PlainText
            font: SorvelDesign.tracked(Proto.sans(11, Font.DemiBold), 1.6)
            color: chip.tone
        }
    }
    onClicked: {
        if (chip.item >= 0)
            MemoryBank.toggleRecord(chip.item, chip.title);
        else
            MemoryBank.toggleNote(chip.key.substring(5), chip.title, chip.noteText);
    }
}
