import QtQuick
import QtQuick.Controls.Basic
import Sorvel.Proto
import Sorvel.Proto.Design

// The header's title button: asks the local model for a title from the transcript; a spinner
// while this record is being titled.
Item {
    id: button

    required property DetailState detail

    width: 34
    height: 34

    BusyIndicator {
        anchors.centerIn: parent
        visible: button.detail.autoTitleBusy
        running: visible
        scale: 0.7
        Accessible.name: "Придумываю название"
    }
    IconButton {
        objectName: "detail.autoTitle"
        visible: !button.detail.autoTitleBusy
        name: "wand.and.rays"
        hint: "Придумать название по расшифровке"
        onClicked: button.detail.autoTitle()
    }
}
