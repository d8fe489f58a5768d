import QtQuick

// A layer that exists while shown and fades in and out; fading out, it stays for the fade but no
// longer takes input, so clicks reach what lies beneath at once.
Loader {
    id: layer

    property bool shown
    property int fadeDuration: 200

    opacity: shown ? 1 : 0
    active: shown || opacity > 0
    enabled: shown

    Behavior on opacity {
        NumberAnimation {
            duration: layer.fadeDuration
            easing.type: Easing.OutCubic
        }
    }
}
