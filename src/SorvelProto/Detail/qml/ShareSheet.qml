import QtQuick

// Stand-in for the share sheet until sharing lands (`ShareSheet(item:state:onClose:)`): it makes
// no link, so it shows nothing and closes at once.
Item {
    property int itemID
    signal close
    objectName: "detail.shareSheet"
    Component.onCompleted: Qt.callLater(close)
}
