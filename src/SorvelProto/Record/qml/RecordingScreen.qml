import QtQuick

// The live recording page; replaced by recording control.
Placeholder {
    objectName: "recordingScreen"
    name: "RecordingScreen"

    signal stop
}
