import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design
import Sorvel.Proto.Playback

// The ribbon: one block per day of the selected day's month, listing that day's records, planned
// records and tasks, with the weekday and date at the right. A click selects the day; the
// selected day's block scrolls to the top, at once when shown and animated after.
ListView {
    id: stream

    property date selected
    signal select(date day)

    readonly property var days: ProtoDates.days(selected)
    // The first positioning is done without animation.
    property bool placed: false

    objectName: "dayStream"
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    model: days
    // A month is at most 31 blocks: keeping them all built keeps every block's place exact. Their
    // rows are made only where the ribbon shows them, so a day of hundreds of records costs its
    // height, not its rows.
    cacheBuffer: 20000

    // A row holds a title line and a detail line beside its bar.
    FontMetrics {
        id: titleLine
        font: Proto.sans(14, Font.Medium)
    }
    FontMetrics {
        id: detailLine
        font: SorvelDesign.tracked(Proto.sans(11, Font.Normal), 0.6)
    }
    readonly property real rowHeight: Math.max(30, Math.ceil(titleLine.height) + 2 + Math.ceil(detailLine.height))

    function indexOfSelected() {
        for (let i = 0; i < days.length; ++i)
            if (days[i].getTime() === selected.getTime())
                return i;
        return -1;
    }
    function scrollToSelected(animated) {
        const index = indexOfSelected();
        if (index < 0)
            return;
        if (!animated) {
            slide.stop();
            positionViewAtIndex(index, ListView.Beginning);
            return;
        }
        // Blocks differ in height: position to learn where the block lies, then slide there.
        const from = contentY;
        positionViewAtIndex(index, ListView.Beginning);
        const to = contentY;
        contentY = from;
        slide.to = to;
        slide.restart();
    }

    onSelectedChanged: if (placed) Qt.callLater(scrollToSelected, true)
    onDaysChanged: if (placed) Qt.callLater(scrollToSelected, true)
    Component.onCompleted: {
        scrollToSelected(false);
        placed = true;
    }

    NumberAnimation {
        id: slide
        target: stream
        property: "contentY"
        duration: 300
        easing.type: Easing.OutCubic
        // Blocks built during the slide may move the target a little: land exactly.
        onFinished: {
            const index = stream.indexOfSelected();
            if (index >= 0)
                stream.positionViewAtIndex(index, ListView.Beginning);
        }
    }
    SmoothScrollTicker {
        id: ticker
        step: 62
        minimumInterval: 0.045
    }
    property real lastY: contentY
    onContentYChanged: {
        ticker.offsetChanged(lastY, contentY);
        lastY = contentY;
    }

    delegate: ProtoButton {
        id: block

        required property var modelData
        required property int index
        readonly property var rows: Reread.after(CalendarData.revision, CalendarData.streamRows(modelData))
        readonly property bool filled: rows.length > 0
        readonly property bool isSelected: CalendarData.sameDay(modelData, stream.selected)
        readonly property bool isToday: modelData.getTime() === CalendarData.today.getTime()

        objectName: "block:" + index
        pressScale: 1
        width: stream.width
        implicitHeight: content.implicitHeight + (filled ? 32 : 18)
        onClicked: {
            stream.select(modelData);
            Sounds.tap("swipe_right");
        }

        background: Rectangle {
            color: block.isSelected ? Qt.alpha(Proto.ink, 0.10) : block.hovered ? Proto.wash : "transparent"
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Qt.alpha(Proto.hair, 0.5)
            }
            Rectangle {
                visible: block.isSelected
                width: 2
                height: parent.height
                color: Proto.trim
            }
        }

        Item {
            id: content
            implicitWidth: stream.width
            implicitHeight: Math.max(entries.implicitHeight, dateColumn.implicitHeight)
            y: block.filled ? 16 : 9

            Column {
                id: entries
                x: 22
                width: parent.width - 22 - 22 - 46 - 16
                spacing: 8
                Text {
                    visible: !block.filled
                    text: "Ничего не записано"
                    font: Proto.sans(12, Font.Normal)
                    color: Qt.alpha(Proto.ink3, Proto.ink3.a * 0.55)
                }
                ShownRows {
                    id: shown
                    visible: count > 0
                    width: entries.width
                    model: block.rows
                    page: stream
                    startsAt: block.y + content.y + entries.y + y
                    rowHeight: stream.rowHeight
                    spacing: entries.spacing
                    delegate: Component {
                        Row {
                            required property var modelData
                            objectName: "streamRow:" + modelData.key
                            width: shown.width
                            height: shown.rowHeight
                            spacing: 10
                            Rectangle {
                                width: 3
                                height: 30
                                radius: 1.5
                                color: modelData.accent ? Proto.trim : Proto.ink3
                            }
                            Column {
                                width: parent.width - 13
                                spacing: 2
                                Text {
                                    width: parent.width
                                    text: modelData.title
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    font: Proto.struck(titleLine.font, modelData.struck)
                                    color: modelData.struck ? Proto.ink3 : Proto.ink
                                }
                                Text {
                                    text: modelData.detail
                                    textFormat: Text.PlainText
                                    font: detailLine.font
                                    color: Proto.ink3
                                }
                            }
                        }
                    }
                }
            }
            Column {
                id: dateColumn
                anchors.right: parent.right
                anchors.rightMargin: 22
                width: 46
                spacing: -2
                Text {
                    anchors.right: parent.right
                    text: ProtoDates.format(block.modelData, "EEEEEE").toUpperCase()
                    font: SorvelDesign.tracked(Proto.sans(10, Font.DemiBold), 1.6)
                    color: Proto.ink3
                }
                Text {
                    objectName: "blockDay"
                    anchors.right: parent.right
                    text: String(block.modelData.getDate())
                    font: Proto.sans(block.filled ? 26 : 18, Font.DemiBold)
                    color: block.isToday ? Proto.trim : block.filled ? Proto.ink : Proto.ink3
                }
            }
        }
    }
}
