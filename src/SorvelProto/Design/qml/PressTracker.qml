import QtQuick

// Says whether the pointer is held down on the parent, from the press until the release,
// wherever the pointer goes meanwhile. It only watches, so the parent's own buttons still work.
PointHandler {
    id: tracker

    readonly property bool pressed: active

    acceptedButtons: Qt.LeftButton | Qt.RightButton
    grabPermissions: PointerHandler.ApprovesTakeOverByAnything
}
