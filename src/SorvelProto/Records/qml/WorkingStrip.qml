import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design
import Sorvel.Proto.Records

// The work that is turning material into a record right now, as one row under the feed's
// heading: its step, the title with how long it has been running, and a way to the add screen.
// With nothing under way it draws nothing and takes no space.
Item {
    id: strip

    required property WorkingStripModel model

    visible: model.shown
    height: visible ? Math.max(symbol.y + symbol.height, texts.implicitHeight, button.height) + 28 : 0

    Rectangle {
        anchors.fill: parent
        color: strip.model.background
    }

    SymbolImage {
        id: symbol
        x: 28
        y: 14 + 2
        name: "waveform"
        pointSize: 12
        weight: Font.Light
        color: Proto.ink2
    }
    Column {
        id: texts
        x: symbol.x + symbol.width + 10
        y: 14
        width: Math.max(0, button.x - 12 - x)
        spacing: 3

        Text {
            objectName: "stripStep"
            width: parent.width
            text: strip.model.step
            font: Proto.sans(13, Font.Medium)
            color: Proto.ink
            elide: Text.ElideRight
        }
        Text {
            objectName: "stripDetail"
            width: parent.width
            text: strip.model.detail
            font: Proto.sans(11.5, Font.Normal)
            color: Proto.ink2
            wrapMode: Text.Wrap
        }
    }
    CapsButton {
        id: button
        objectName: "stripShow"
        anchors.right: parent.right
        anchors.rightMargin: 28
        y: 14
        kind: "quiet"
        title: "Показать"
        onClicked: strip.model.showAdd()
    }
    Hair {
        anchors.bottom: parent.bottom
        color: Qt.alpha(Proto.hair, Proto.hair.a * 0.5)
    }
}
