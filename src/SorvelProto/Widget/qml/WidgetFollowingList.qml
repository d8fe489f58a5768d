import QtQuick
import QtQuick.Controls.Basic
import Sorvel.DesignSystem

// A vertical list that can be brought to its end, quickly eased or at once with reduced motion.
// After every move it tells whether its end is within `threshold` points; a move up while it is
// being brought down is the user's and stops it there.
Flickable {
    id: list

    property real threshold: 36
    // Where the list last was.
    property real lastY: 0

    signal measured(bool atEnd)

    function measure() {
        measured(contentY + height >= contentHeight - threshold);
    }
    function scrollToEnd() {
        if (SorvelDesign.reduceMotion)
            contentY = Math.max(0, contentHeight - height);
        else
            settle.restart();
    }

    contentWidth: width
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    onContentYChanged: {
        const up = contentY < lastY - 0.5;
        lastY = contentY;
        if (settle.running) {
            if (!up)
                return;
            settle.stop();
        }
        measure();
    }

    NumberAnimation {
        id: settle
        target: list
        property: "contentY"
        to: Math.max(0, list.contentHeight - list.height)
        duration: 150
        easing.type: Easing.OutQuad
        onFinished: list.measure()
    }
}
