import QtQuick
import QtQuick.Window

// The dictation pill: a small window of its own holding the pill's face.
Window {
    id: pill

    // Dictation and DictationEngine.
    required property QtObject dictation
    required property QtObject engine

    objectName: "dictation.pill"
    title: "Диктовка"
    color: "transparent"

    DictationPillFace {
        anchors.fill: parent
        dictation: pill.dictation
        engine: pill.engine
        running: pill.visible
    }
}
