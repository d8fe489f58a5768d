import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// One tab of the record screen's tab row: the title in capitals; active on the light fill. A click
// plays the tab sound, runs `choose` and journals both times (TabChipLog).
ProtoButton {
    id: chip

    property string title
    property bool isActive: false
    property var choose: function () {}

    pressScale: 0.97
    implicitWidth: label.implicitWidth + 20
    implicitHeight: 26
    Accessible.name: title

    background: Rectangle {
        radius: 4
        color: chip.isActive ? Proto.ink : chip.hovered ? Qt.alpha(Proto.ink, 0.1) : "transparent"
    }
    Text {
        id: label
        anchors.centerIn: parent
        text: chip.title.toUpperCase()
        font: SorvelDesign.tracked(Proto.sans(10, Font.DemiBold), 1.4)
        color: chip.isActive ? Proto.onLight : chip.hovered ? Proto.ink : Proto.ink2
    }
    onClicked: TabChipLog.click(chip.title, chip.choose)
}
