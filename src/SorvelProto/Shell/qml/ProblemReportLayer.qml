import QtQuick
import Sorvel.Proto
import Sorvel.Proto.Journal

// The problem report's card over its scrim.
Item {
    // The scrim takes every click, and one anywhere on it closes the card.
    Rectangle {
        objectName: "reportScrim"
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.5)
    }
    MouseArea {
        anchors.fill: parent
        onClicked: ProblemReport.open = false
    }
    // Clicks on the card itself stay with it.
    MouseArea {
        anchors.fill: card
    }
    ProblemReportCard {
        id: card
        objectName: "problemReportCard"
        anchors.centerIn: parent
        focus: true
        onClosed: ProblemReport.open = false
    }
}
