import QtQuick
import QtQuick.Controls.Basic
import Sorvel.Proto.Journal

Window {
    id: window
    title: "SORVEL"
    width: 1224
    height: 780
    minimumWidth: 900
    minimumHeight: 620
    visible: true
    // The window is always dark, whatever the desktop's appearance.
    color: "#14120F"

    // The live-captions item of the "Запись" menu, until the application's menus take it.
    property QtObject captionsMenu: null

    MenuBar {
        width: parent.width
        visible: window.captionsMenu !== null
        Menu {
            title: "Запись"
            MenuItem {
                text: window.captionsMenu ? window.captionsMenu.title : ""
                onTriggered: window.captionsMenu.toggle()
            }
        }
    }

    // Until the journal consent is given the consent screen lies over everything, and fades out
    // once it is.
    Loader {
        id: consent
        objectName: "consentOverlay"
        anchors.fill: parent
        z: 100
        opacity: ConsentState.given ? 0 : 1
        active: !ConsentState.given || opacity > 0
        sourceComponent: ConsentScreen {}

        Behavior on opacity {
            NumberAnimation {
                duration: 220
                easing.type: Easing.OutCubic
            }
        }
    }
}
