import QtQml
import Sorvel.Proto.Design

// One menu entry. `itemId` stands for the entry's id (a word QML reserves); each item gets a
// fresh one unless the caller gives it.
QtObject {
    property string itemId: Proto.newId()
    property string title
    property string icon
    property string shortcut
    property bool destructive: false
    property bool checked: false
    // A row whose owner is not built yet is not shown.
    property bool shown: true
    // A disabled row is drawn but does not react.
    property bool enabled: true
    property var action: function () {}
}
