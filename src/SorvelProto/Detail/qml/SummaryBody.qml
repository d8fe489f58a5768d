import QtQuick

// Stand-in for the summary tab until it lands (`SummaryBody(item:state:engine:checks:)`): an empty
// tab, never a summary that was not built.
Item {
    property int itemID
    objectName: "detail.summaryBody"
    implicitHeight: 56
}
