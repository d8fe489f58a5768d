import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design
import Sorvel.Proto.Playback

// The month navigator of the tasks route: the mode switch, the year with its arrows, the twelve
// months, the month's days with busy days marked, "СЕГОДНЯ" and the counts line. The month on
// show is its own; the selected day and the mode are the application's.
Rectangle {
    id: panel

    property date selected: AppState.taskDay
    property string mode: AppState.calendarMode
    signal today

    // The month on show: it starts at the current month each time the panel is made.
    property date anchor: CalendarData.currentDay()
    readonly property var cells: ProtoDates.cells(anchor)
    readonly property var busy: Reread.after(CalendarData.revision, CalendarData.busyFlags(cells))

    objectName: "monthPanel"
    implicitWidth: 372
    color: Proto.laneBackground

    function select(day) {
        AppState.taskDay = day;
    }
    function open(pageAnchor) {
        anchor = pageAnchor;
        select(CalendarData.clamp(AppState.taskDay, pageAnchor));
        Sounds.tap("swipe_left");
    }
    function turn(years) {
        open(CalendarData.turnYears(anchor, years));
    }

    component StepArrow: ProtoButton {
        id: arrow
        property string symbol
        implicitWidth: 20
        implicitHeight: 13
        background: Rectangle {
            color: Qt.rgba(1, 1, 1, arrow.hovered ? 0.22 : 0.12)
        }
        Item {
            implicitWidth: 20
            implicitHeight: 13
            SymbolImage {
                anchors.centerIn: parent
                name: arrow.symbol
                pointSize: 7
                weight: Font.Bold
                color: arrow.hovered ? Proto.laneText : Proto.onLane2
            }
        }
    }
    component MonthChip: ProtoButton {
        id: chip
        property string title
        property bool active: false
        implicitWidth: label.implicitWidth + 14
        implicitHeight: 24
        background: Rectangle {
            radius: 4
            color: chip.active ? Proto.ink : chip.hovered ? Qt.rgba(1, 1, 1, 0.12) : "transparent"
        }
        Item {
            implicitWidth: label.implicitWidth + 14
            implicitHeight: 24
            Text {
                id: label
                anchors.centerIn: parent
                text: chip.title
                font: Proto.sans(12, chip.active ? Font.DemiBold : Font.Medium)
                color: chip.active ? Proto.onLight : chip.hovered ? Proto.laneText : Proto.onLane3
            }
        }
    }
    component DayDot: ProtoButton {
        id: dot
        property date date
        property bool inMonth: true
        property bool busy: false
        readonly property bool isToday: date.getTime() === CalendarData.today.getTime()
        readonly property bool isSelected: CalendarData.sameDay(date, panel.selected)
        pressScale: 0.9
        implicitHeight: 32
        Accessible.name: String(date.getDate())
        onClicked: {
            // A day of another month is inert.
            if (!inMonth)
                return;
            panel.select(date);
            Sounds.tap("swipe_right");
        }
        Item {
            anchors.fill: parent
            implicitHeight: 32
            Rectangle {
                anchors.centerIn: parent
                width: 32
                height: 32
                radius: 16
                color: dot.isToday ? Proto.ink : dot.inMonth && dot.busy ? panel.busyTint
                       : dot.inMonth && dot.hovered ? Qt.rgba(1, 1, 1, 0.12) : "transparent"
                border.width: dot.isSelected && !dot.isToday ? 1.5 : 0
                border.color: Proto.laneText
            }
            Text {
                anchors.centerIn: parent
                text: String(dot.date.getDate())
                font: Proto.sans(14, dot.isToday ? Font.DemiBold : Font.Medium)
                color: dot.isToday ? Proto.onLight : !dot.inMonth ? Qt.alpha(Proto.laneText, 0.22)
                       : dot.busy ? Proto.laneText : Proto.onLane2
            }
        }
    }

    // The theme's background a little warmer and darker.
    readonly property color busyTint: Qt.hsla((Proto.bg.hslHue * 360 + 3) % 360 / 360,
                                              Math.min(1, Math.max(0, Proto.bg.hslSaturation + 0.08)),
                                              Math.min(1, Math.max(0, Proto.bg.hslLightness - 0.23)), 1)

    Column {
        anchors.fill: parent
        spacing: 0

        Row {
            x: 16
            topPadding: 44
            spacing: 4
            Repeater {
                model: ["stream", "grid"]
                ModeChip {
                    required property string modelData
                    mode: modelData
                    active: panel.mode === modelData
                    onClicked: {
                        AppState.calendarMode = modelData;
                        Sounds.tap("swipe_left");
                    }
                }
            }
        }

        Row {
            x: 18
            topPadding: 22
            bottomPadding: 18
            spacing: 10
            Row {
                objectName: "panelYear"
                readonly property string text: String(panel.anchor.getFullYear())
                anchors.verticalCenter: parent.verticalCenter
                TextMetrics {
                    id: yearDigit
                    font: Proto.sans(44, Font.Normal)
                    text: "0"
                }
                // Each digit in a cell of one width rolls on its own when the year changes.
                Repeater {
                    model: String(panel.anchor.getFullYear()).split("")
                    Item {
                        required property string modelData
                        width: yearDigit.advanceWidth
                        height: yearDigit.height
                        clip: true
                        Text {
                            id: digitText
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: modelData
                            font: Proto.sans(44, Font.Normal)
                            color: Proto.laneText
                            onTextChanged: roll.restart()
                            NumberAnimation on y {
                                id: roll
                                from: -12
                                to: 0
                                duration: 240
                                easing.type: Easing.OutCubic
                            }
                        }
                    }
                }
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 1
                StepArrow {
                    objectName: "yearUp"
                    symbol: "chevron.up"
                    onClicked: panel.turn(1)
                }
                StepArrow {
                    objectName: "yearDown"
                    symbol: "chevron.down"
                    onClicked: panel.turn(-1)
                }
            }
        }

        Column {
            x: 14
            spacing: 6
            Repeater {
                model: 2
                Row {
                    required property int index
                    readonly property int row: index
                    spacing: 4
                    Repeater {
                        model: 6
                        MonthChip {
                            required property int index
                            readonly property int month: parent.row * 6 + index + 1
                            objectName: "month:" + month
                            title: ProtoDates.format(ProtoDates.month(panel.anchor, month), "LLL").replace(/\./g, "").toUpperCase()
                            active: panel.anchor.getMonth() + 1 === month
                            onClicked: panel.open(ProtoDates.month(panel.anchor, month))
                        }
                    }
                }
            }
        }

        Text {
            objectName: "panelMonth"
            x: 18
            topPadding: 26
            bottomPadding: 14
            text: ProtoDates.format(panel.anchor, "LLLL").toUpperCase()
            font: SorvelDesign.tracked(Proto.sans(30, Font.DemiBold), 0.5)
            color: Proto.laneText
        }

        Row {
            x: 14
            width: panel.width - 28
            bottomPadding: 8
            Repeater {
                model: ProtoDates.weekdayLetters
                Text {
                    required property string modelData
                    width: (panel.width - 28) / 7
                    horizontalAlignment: Text.AlignHCenter
                    text: modelData
                    font: Proto.sans(11, Font.Medium)
                    color: Proto.onLane3
                }
            }
        }

        Grid {
            x: 14
            columns: 7
            rowSpacing: 6
            Repeater {
                model: panel.cells
                DayDot {
                    required property var modelData
                    required property int index
                    objectName: "dot:" + index
                    width: (panel.width - 28) / 7
                    date: modelData
                    inMonth: CalendarData.sameMonth(modelData, panel.anchor)
                    busy: panel.busy[index] === true
                }
            }
        }
    }

    Row {
        x: 18
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 18
        width: panel.width - 36
        spacing: 14
        CapsButton {
            objectName: "todayButton"
            anchors.verticalCenter: parent.verticalCenter
            title: "Сегодня"
            kind: "lane"
            onClicked: {
                panel.anchor = CalendarData.currentDay();
                panel.today();
            }
        }
        Item {
            width: parent.width - parent.children[0].width - counts.implicitWidth - 28
            height: 1
        }
        Text {
            id: counts
            objectName: "countsLine"
            anchors.verticalCenter: parent.verticalCenter
            text: CalendarData.countsLine
            font: SorvelDesign.tracked(Proto.sans(10, Font.Medium), 1.2)
            color: Proto.onLane3
        }
    }
}
