import QtQuick
import Sorvel.Proto
import Sorvel.Proto.Design

// The record page of the record shown, with its delete action; replaced by the record screens.
Placeholder {
    id: detail

    objectName: "detailScreen"
    name: "DetailScreen · " + AppState.currentTitle + " · " + AppState.tab

    CapsButton {
        objectName: "detail.delete"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        title: "Удалить запись"
        kind: "quiet"
        onClicked: AppState.requestDelete(AppState.currentID)
    }
    // The record's marks, until the record screen shows them in its header.
    MarksStrip {
        objectName: "detail.marks"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: 64
        item: AppState.currentID
    }
}
