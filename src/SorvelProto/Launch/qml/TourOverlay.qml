import QtQuick

// The guided tour over the window; replaced by the tour.
Placeholder {
    objectName: "tourOverlay"
    name: "TourOverlay"

    property real cardWidth: 400
    property real gap: 18
    property real margin: 22
}
