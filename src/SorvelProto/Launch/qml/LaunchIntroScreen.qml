import QtQuick

// The launch intro over the screen while it plays; replaced by the launch intro.
Placeholder {
    objectName: "launchIntro"
    name: "LaunchIntroScreen"

    signal finished
}
