import QtQuick
import QtQuick.Controls.Basic
import Sorvel.Proto

// A column of the work area whose content is replaced with a vertical slide whenever the section
// changes: a section further down the navigation order rises from below while the old one leaves
// upwards, and going back up mirrors it. The page is a component with a `view` property; the
// current page follows `view` live, a leaving one keeps what it showed.
StackView {
    id: slot

    property string key
    property string view
    property bool goingDown: true
    property Component page

    clip: true

    Component.onCompleted: push(page, {"slot": slot}, StackView.Immediate)
    // The page has arrived: what the window drew for the pages before may go.
    onBusyChanged: if (!busy)
        SceneRenewal.pageSettled()
    onKeyChanged: {
        if (depth > 0)
            replace(currentItem, page, {"slot": slot});
    }

    replaceEnter: Transition {
        ParallelAnimation {
            NumberAnimation {
                property: "opacity"
                from: 0
                to: 1
                duration: 420
                easing.type: Easing.OutCubic
            }
            NumberAnimation {
                property: "y"
                from: slot.goingDown ? 64 : -64
                to: 0
                duration: 420
                easing.type: Easing.OutCubic
            }
            NumberAnimation {
                property: "scale"
                from: 0.985
                to: 1
                duration: 420
                easing.type: Easing.OutCubic
            }
        }
    }
    replaceExit: Transition {
        ParallelAnimation {
            NumberAnimation {
                property: "opacity"
                from: 1
                to: 0
                duration: 420
                easing.type: Easing.OutCubic
            }
            NumberAnimation {
                property: "y"
                from: 0
                to: slot.goingDown ? -40 : 40
                duration: 420
                easing.type: Easing.OutCubic
            }
        }
    }
}
