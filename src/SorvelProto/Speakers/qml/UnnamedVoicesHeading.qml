import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The heading of the voices nobody has named yet: their count and the short ones all at once.
RowLayout {
    id: section

    property var library

    objectName: "voicesScreen.unnamed"
    height: 26 + 28 + 6
    spacing: 8

    Text {
        Layout.topMargin: 26
        text: "ЕЩЁ НЕ НАЗВАНЫ"
        font: SorvelDesign.tracked(Proto.sans(10, Font.DemiBold), 1.6)
        color: Proto.ink3
    }
    Text {
        objectName: "voicesScreen.unnamed.count"
        Layout.topMargin: 26
        text: section.library.unnamedCount
        font: Proto.sans(11)
        color: Proto.ink3
    }
    Item {
        Layout.fillWidth: true
    }
    SettingButton {
        objectName: "voicesScreen.unnamed.short"
        Layout.topMargin: 26
        visible: section.library.shortCount >= 3
        title: "Убрать короче 3 реплик · " + section.library.shortCount
        onClicked: section.library.hideShort()
    }
}
