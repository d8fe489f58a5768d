import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// Opens where a document or a link came from: the document's stored file in the file manager,
// the link's web address in the browser.
ProtoButton {
    id: button

    required property DetailState detail

    objectName: "detail.origin"
    pressScale: 0.97
    implicitWidth: row.implicitWidth + 22
    implicitHeight: 26

    background: Rectangle {
        radius: 4
        color: Qt.alpha(Proto.ink, button.hovered ? 0.14 : 0.06)
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            name: button.detail.originIcon
            pointSize: 10
            weight: Font.Medium
            color: button.hovered ? Proto.ink : Proto.ink2
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.detail.originLabel
            font: Proto.sans(11, Font.Medium)
            color: button.hovered ? Proto.ink : Proto.ink2
        }
    }
    Tip {
        text: button.detail.origin
        edge: "bottom"
    }
    onClicked: button.detail.openOrigin()
}
