import QtQuick
import QtQuick.Controls.Basic
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// The playback area's one-line notes: the record opening, or its file missing.
Item {
    id: note

    property bool busy: false
    property string symbol
    property string text
    property color tone

    implicitHeight: 12 + 28

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 28
        anchors.verticalCenter: parent.verticalCenter
        spacing: 9

        BusyIndicator {
            visible: note.busy
            running: note.busy
            width: 14
            height: 14
        }
        SymbolImage {
            visible: note.symbol !== ""
            name: note.symbol
            pointSize: 12
            weight: Font.Light
            color: note.tone
        }
        Text {
            text: note.text
            font: Proto.sans(12)
            color: note.tone
        }
    }
}
