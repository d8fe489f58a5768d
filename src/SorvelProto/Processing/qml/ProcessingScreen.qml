import QtQuick

// The processing progress page; replaced by the processing pipeline.
Placeholder {
    objectName: "processingScreen"
    name: "ProcessingScreen"

    // "ОТКРЫТЬ ЗАПИСЬ".
    signal open
}
