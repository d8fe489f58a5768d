import QtQuick
import QtQuick.Controls.Basic
import Sorvel.DesignSystem

// A plain text field in the input frame, 42 high with 14 of padding at the sides.
SorvelTextInputChrome {
    id: field

    property alias text: input.text
    property alias placeholderText: input.placeholderText
    property alias echoMode: input.echoMode
    readonly property alias textField: input
    signal accepted

    horizontalPadding: 14
    implicitHeight: 42

    TextField {
        id: input
        anchors.fill: parent
        padding: 0
        background: null
        font: SorvelDesign.body(14, Font.Normal)
        color: SorvelDesign.ink
        selectionColor: SorvelDesign.accent2
        placeholderTextColor: SorvelDesign.ink3
        verticalAlignment: TextInput.AlignVCenter
        onAccepted: field.accepted()
    }
}
