import QtQuick
import Sorvel.Proto

// Reports its parent's frame in window coordinates under a tour anchor, whenever it may have
// moved: on its own geometry changes, and a few times a second while the tour runs (a parent
// that slides moves it without telling).
Item {
    id: mark

    property string name
    readonly property Item target: parent

    // Takes no place among the children of a row, column or layout.
    visible: false

    function report() {
        if (!target || name === "" || !target.visible)
            return;
        const at = target.mapToItem(null, 0, 0);
        Tour.reportFrame(name, Qt.rect(at.x, at.y, target.width, target.height));
    }

    Component.onCompleted: report()
    Connections {
        target: mark.target
        function onXChanged() {
            mark.report();
        }
        function onYChanged() {
            mark.report();
        }
        function onWidthChanged() {
            mark.report();
        }
        function onHeightChanged() {
            mark.report();
        }
    }
    Timer {
        interval: 200
        repeat: true
        running: Tour.active
        triggeredOnStart: true
        onTriggered: mark.report()
    }
}
