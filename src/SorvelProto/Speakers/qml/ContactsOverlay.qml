import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Basic
import Sorvel.Proto.People

// The contacts picker over the dimmed window, open while `name` holds a name; a click on the
// dimmed layer or the picker's own close ends it through dismissed().
Popup {
    id: overlay

    // The name the picture is picked for; undefined while closed.
    property var name
    property string person
    readonly property bool wanted: name !== undefined
    signal dismissed

    parent: Overlay.overlay
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    padding: 0
    modal: false
    closePolicy: Popup.CloseOnEscape
    onWantedChanged: wanted ? open() : close()
    onClosed: dismissed()
    background: Rectangle {
        objectName: overlay.objectName + ".dim"
        color: Qt.rgba(0, 0, 0, 0.5)
        TapHandler {
            onTapped: overlay.dismissed()
        }
    }
    contentItem: Item {
        Loader {
            anchors.centerIn: parent
            active: overlay.visible
            sourceComponent: ContactsPicker {
                name: overlay.wanted ? overlay.name : ""
                person: overlay.person
                onClosed: overlay.dismissed()
            }
        }
    }
}
