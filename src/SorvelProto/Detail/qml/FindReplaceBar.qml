import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Sorvel.Proto
import Sorvel.Proto.Design

// Stand-in for the find-and-replace bar until transcript editing lands: the find text, bound to
// TranscriptEdit, and the close button. No replace is offered, since nothing can be replaced yet.
Item {
    id: bar

    implicitHeight: 44

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 28
        anchors.rightMargin: 28
        spacing: 8
        TextField {
            objectName: "detail.findBar.find"
            Layout.fillWidth: true
            text: TranscriptEdit.find
            onTextEdited: TranscriptEdit.find = text
            font: Proto.sans(13)
            color: Proto.ink
            background: Rectangle {
                radius: 5
                color: Qt.alpha(Proto.ink, 0.07)
            }
        }
        IconButton {
            objectName: "detail.findBar.close"
            name: "xmark"
            onClicked: TranscriptEdit.findOpen = false
        }
    }
}
