import QtQuick
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design
import Sorvel.Proto.Playback

// The fragments the hallucination filter removed, as one collapsible block; none shows nothing.
Column {
    id: block

    property string title
    // {label, content, struck, start, clock} each.
    property var items: []
    property bool open: false
    property bool canListen: false

    signal listen(real start)

    visible: items.length > 0

    Rectangle {
        width: block.width
        height: 38
        color: Qt.alpha(Proto.ink, 0.06)

        ProtoButton {
            objectName: "detail.dropped." + block.title
            anchors.fill: parent
            pressScale: 0.97
            RowLayout {
                width: block.width
                height: 38
                spacing: 8
                SymbolImage {
                    Layout.leftMargin: 28
                    name: "scissors"
                    pointSize: 10
                    weight: Font.Medium
                    color: Proto.ink3
                }
                Text {
                    text: block.title + " · " + block.items.length
                    font: SorvelDesign.tracked(Proto.sans(10, Font.DemiBold), 1.6)
                    color: Proto.ink3
                }
                Item {
                    Layout.fillWidth: true
                }
                SymbolImage {
                    Layout.rightMargin: 28
                    name: block.open ? "chevron.up" : "chevron.down"
                    pointSize: 8
                    weight: Font.DemiBold
                    color: Proto.ink3
                }
            }
            onClicked: {
                block.open = !block.open;
                Sounds.tap("swipe_left");
            }
        }
    }
    Repeater {
        model: block.open ? block.items : []
        delegate: Rectangle {
            id: fragment
            required property var modelData
            width: block.width
            height: fragmentRow.implicitHeight + 22
            color: Qt.alpha(Proto.ink, 0.06)

            RowLayout {
                id: fragmentRow
                x: 28
                y: 11
                width: block.width - 56
                spacing: 14
                Text {
                    Layout.preferredWidth: 96
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: 2
                    text: fragment.modelData.label
                    font: SorvelDesign.tracked(Proto.sans(10, Font.DemiBold), 1.2)
                    color: Proto.ink3
                }
                Text {
                    Layout.fillWidth: true
                    // Escaped in C++ before it is struck through.
                    text: fragment.modelData.html
                    textFormat: Text.StyledText
                    font: Proto.sans(14)
                    color: Proto.ink2
                    wrapMode: Text.Wrap
                }
                ProtoButton {
                    Layout.alignment: Qt.AlignTop
                    Layout.leftMargin: 12
                    pressScale: 0.97
                    enabled: block.canListen
                    Text {
                        text: fragment.modelData.clock
                        font: Proto.sans(12, Font.Medium)
                        color: Proto.ink3
                    }
                    Tip {
                        text: "Послушать фрагмент"
                        edge: "bottom"
                    }
                    onClicked: block.listen(fragment.modelData.start)
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Qt.alpha(Proto.hair, Proto.hair.a * 0.4)
            }
        }
    }
}
