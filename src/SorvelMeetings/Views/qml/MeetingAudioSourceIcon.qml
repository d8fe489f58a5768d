import QtQuick
import Sorvel.DesignSystem

// A recording source's picture in the space it is given: a design-system glyph on a rounded tile,
// a system symbol, or an application's own icon (the page glyph when it has none).
Item {
    id: icon
    // {kind, name, iconSource}
    required property var source
    property color tint: SorvelDesign.ink3

    Rectangle {
        visible: icon.source.kind === "glyph"
        anchors.fill: parent
        radius: 0.22 * icon.width
        color: SorvelDesign.bg2
        SorvelIcon {
            anchors.centerIn: parent
            name: icon.source.name
            size: 0.42 * icon.width
            color: icon.tint
            strokeWidth: 1.5
        }
    }
    SymbolImage {
        visible: icon.source.kind === "symbol"
        anchors.fill: parent
        anchors.margins: 6
        name: visible ? icon.source.name : ""
        pointSize: Math.min(width, height)
        color: icon.tint
    }
    Image {
        objectName: "applicationIcon"
        visible: icon.source.kind === "application" && icon.source.iconSource !== ""
        anchors.fill: parent
        source: icon.source.kind === "application" ? icon.source.iconSource : ""
        sourceSize.width: 2 * icon.width
        sourceSize.height: 2 * icon.height
        fillMode: Image.PreserveAspectFit
        smooth: true
    }
    SorvelIcon {
        objectName: "applicationFallback"
        visible: icon.source.kind === "application" && icon.source.iconSource === ""
        anchors.centerIn: parent
        name: "page"
        size: 16
        color: icon.tint
        strokeWidth: 1.5
    }
}
