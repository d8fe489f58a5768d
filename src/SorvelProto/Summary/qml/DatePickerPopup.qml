import QtQuick
import QtQuick.Controls.Basic
import Sorvel.Proto.Design

// The month calendar as a pop-over of its owner, at (x, y) in the owner's coordinates, shown
// while `wanted`. It lies in the window's own layer, so the rows and panels after the owner never
// show through it and the list it sits in never cuts it, kept 8 points inside the window. Escape
// and a press outside the owner close it as its close control does; a new opening starts on the
// initial month again.
Popup {
    id: popover

    property bool wanted: false
    property date initial: new Date()
    // The name of the loader that holds the calendar while it shows.
    property string panelName
    readonly property alias panel: holder.item

    signal pick(date day)
    signal dismissed

    onWantedChanged: wanted ? open() : close()
    Component.onCompleted: if (wanted)
        open()
    onClosed: if (wanted)
        dismissed()

    padding: 0
    margins: 8
    modal: false
    dim: false
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
    background: null
    width: 268
    height: holder.item ? holder.item.implicitHeight : 0

    Loader {
        id: holder
        objectName: popover.panelName
        active: popover.wanted
        width: parent.width
        sourceComponent: DatePickerPanel {
            initial: popover.initial
            onPick: day => popover.pick(day)
            onClose: popover.dismissed()
        }
    }
}
