import QtQuick
import QtQuick.Controls.Basic
import Qt5Compat.GraphicalEffects
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The explanation before the first addition to the AI memory, centred in the main window. Not
// modal, and an outside click is not an answer: only "Добавить", "Не сейчас" and Escape close it.
Popup {
    id: gate

    objectName: "memoryGate"
    x: Math.round((parent.width - width) / 2)
    y: Math.round((parent.height - height) / 2)
    width: 420
    padding: 26
    modal: false
    focus: true
    closePolicy: Popup.CloseOnEscape
    // Escape closes the popup itself; the gate then counts it as "Не сейчас".
    onClosed: if (MemoryGateWindow.open) MemoryGateWindow.later()
    Component.onCompleted: MemoryGateWindow.attach()
    Component.onDestruction: MemoryGateWindow.detach()

    Connections {
        target: MemoryGateWindow
        function onOpenChanged() {
            if (MemoryGateWindow.open)
                gate.open();
            else
                gate.close();
        }
    }

    // A card of the reading colour on a window of the same colour: its shadow and outline show
    // where it ends, over the lane and over the black page alike.
    background: Item {
        DropShadow {
            cached: true
            anchors.fill: card
            source: card
            color: Qt.rgba(0, 0, 0, 0.6)
            radius: 30
            samples: 61
            verticalOffset: 14
            transparentBorder: true
        }
        Rectangle {
            id: card
            objectName: "memoryGate.card"
            anchors.fill: parent
            radius: 14
            color: Proto.read
            border.width: 1
            border.color: Qt.alpha(Proto.ink, 0.16)
        }
    }

    contentItem: Column {
        spacing: 0
        Row {
            spacing: 9
            SymbolImage {
                anchors.verticalCenter: parent.verticalCenter
                name: "brain"
                pointSize: 15
                weight: Font.Medium
                color: Proto.trim
            }
            Text {
                text: "Память SORVEL"
                font: Proto.sans(20, Font.Medium)
                color: Proto.ink
            }
        }
        Item { width: 1; height: 12 }
        Text {
            width: 420 - 52
            wrapMode: Text.WordWrap
            lineHeightMode: Text.FixedHeight
            lineHeight: font.pixelSize + 3
            text: "Нейросеть отвечает по тому, что сохранено в памяти. Добавляй записи, к которым будешь возвращаться: посторонние темы размывают ответы."
            font: Proto.sans(13)
            color: Proto.ink2
        }
        Item { width: 1; height: 14 }
        Text {
            objectName: "memoryGate.adding"
            width: 420 - 52
            elide: Text.ElideMiddle
            maximumLineCount: 1
            textFormat: Text.PlainText
            text: "Сейчас добавится: " + MemoryGateWindow.title
            font: Proto.sans(12)
            color: Proto.ink3
        }
        Item { width: 1; height: 20 }
        Item {
            width: 420 - 52
            height: 38
            ProtoButton {
                objectName: "memoryGate.add"
                pressScale: 0.97
                width: addLabel.implicitWidth + 40
                height: 38
                background: Rectangle {
                    radius: 6
                    color: Proto.trim
                }
                Text {
                    id: addLabel
                    anchors.centerIn: parent
                    text: "Добавить"
                    font: Proto.sans(13, Font.DemiBold)
                    color: "white"
                }
                onClicked: MemoryGateWindow.confirm()
            }
            ProtoButton {
                objectName: "memoryGate.later"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: laterLabel.implicitWidth
                height: 38
                Text {
                    id: laterLabel
                    anchors.centerIn: parent
                    text: "Не сейчас"
                    font: Proto.sans(12)
                    color: Proto.ink3
                }
                onClicked: MemoryGateWindow.later()
            }
        }
    }
}
