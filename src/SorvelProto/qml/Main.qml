import QtQuick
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
