import QtQuick
import QtQuick.Controls.Basic
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design
import Sorvel.Proto.Playback

// Everything about one day beside the ribbon or grid: the records made that day, the records
// planned for it, its tasks (ticked here), and the new-entry form.
Rectangle {
    id: panel

    property date date
    readonly property var day: Reread.after(CalendarData.revision, CalendarData.day(date))
    readonly property bool hasRecords: day.library.length + day.planned.length > 0
    readonly property bool hasTasks: day.tasks.length > 0
    readonly property var events: Reread.after(CalendarsState.revision, CalendarsState.eventsForViews(date))
    readonly property bool hasEvents: events.length > 0
    readonly property string trouble: Reread.after([CalendarsState.revision, CalendarData.revision], CalendarsState.troubleLine())
    // The form belongs to the panel, not to the day: another day keeps it open.
    property bool creating: false
    readonly property real cardHeight: 58 + 6

    objectName: "dayPanel"
    width: 340
    color: Proto.read

    component PanelSection: Text {
        property string title
        leftPadding: 20
        rightPadding: 20
        bottomPadding: 8
        text: title.toUpperCase()
        font: SorvelDesign.tracked(Proto.sans(10, Font.DemiBold), 2)
        color: Proto.ink3
    }

    component PanelCard: ProtoButton {
        id: card
        property var record
        pressScale: 0.995
        enabled: !record.planned
        width: parent ? parent.width : 0
        implicitHeight: panel.cardHeight
        onClicked: {
            AppState.openItem(record.id, record.kind === "note" ? "notes" : "recordings");
            Sounds.tap("swipe_right");
        }
        background: Item {
            Rectangle {
                x: 14
                width: parent.width - 28
                height: parent.height - 6
                radius: 6
                color: Qt.alpha(Proto.ink, card.hovered ? 0.1 : 0.05)
            }
        }
        Item {
            anchors.fill: parent
            implicitHeight: 58
            Rectangle {
                x: 27
                anchors.verticalCenter: parent.verticalCenter
                width: 3
                height: 34
                radius: 1.5
                color: Proto.trim
            }
            Column {
                x: 41
                width: parent.width - 41 - 100
                anchors.verticalCenter: parent.verticalCenter
                spacing: 3
                Text {
                    width: parent.width
                    text: card.record.shownTitle
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font: Proto.sans(14, Font.Medium)
                    color: Proto.ink
                }
                VoicePips {
                    visible: card.record.shares.length > 0
                    shares: card.record.shares
                }
            }
            Column {
                anchors.right: parent.right
                anchors.rightMargin: 27
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    anchors.right: parent.right
                    text: card.record.when
                    font: Proto.sans(13, Font.Medium)
                    color: Proto.ink
                }
                Text {
                    anchors.right: parent.right
                    text: card.record.kind === "note" ? "заметка" : card.record.duration
                    font: Proto.sans(11, Font.Normal)
                    color: Proto.ink3
                }
            }
        }
    }

    // A day can hold hundreds of records (a folder imported at once): cards are made for those the
    // panel shows, each of the same height, and the rest only take their place.
    component PanelCards: ShownRows {
        id: cards
        property string prefix
        width: parent ? parent.width : 0
        page: scroller
        startsAt: content.y + y
        rowHeight: panel.cardHeight
        delegate: Component {
            PanelCard {
                required property var modelData
                objectName: cards.prefix + modelData.id
                record: modelData
            }
        }
    }

    component PanelTask: ProtoButton {
        id: row
        property var task
        readonly property bool done: Reread.after(CalendarData.revision, task.done)
        pressScale: 0.995
        width: parent ? parent.width : 0
        implicitHeight: body.implicitHeight + 22 + 6
        Accessible.name: task.title
        onClicked: {
            CalendarStore.setDone(task.id, !done);
            Sounds.tap("tap_click");
        }
        background: Item {
            Rectangle {
                x: 14
                width: parent.width - 28
                height: parent.height - 6
                radius: 6
                color: Qt.alpha(Proto.ink, row.hovered ? 0.1 : 0.05)
            }
        }
        Item {
            anchors.fill: parent
            implicitHeight: body.implicitHeight + 22
            SymbolImage {
                x: 27
                y: 13
                name: row.done ? "checkmark.square.fill" : "square"
                pointSize: 13
                weight: Font.Light
                color: row.done ? Proto.trim : Proto.ink3
            }
            Column {
                id: body
                x: 51
                y: 11
                width: parent.width - 51 - 27 - 50
                spacing: 3
                Text {
                    width: parent.width
                    text: row.task.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Proto.struck(Proto.sans(14, Font.Normal), row.done)
                    color: row.done ? Proto.ink3 : Proto.ink
                }
                Text {
                    width: parent.width
                    text: row.task.source
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: Proto.sans(11, Font.Normal)
                    color: Proto.ink3
                }
            }
            Text {
                anchors.right: parent.right
                anchors.rightMargin: 27
                y: 13
                text: row.task.time
                font: Proto.sans(11, Font.Medium)
                color: Proto.trim
            }
        }
    }

    Column {
        anchors.fill: parent
        spacing: 0

        // Header: the day's title and date, the "clock" and "plus" buttons.
        Item {
            id: header
            width: parent.width
            height: 44 + titleRow.height + 4 + dateLine.implicitHeight + 18
            Item {
                id: titleRow
                x: 20
                y: 44
                width: parent.width - 40
                height: 34
                Text {
                    objectName: "panelTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    text: Reread.after(CalendarData.today, CalendarData.panelTitle(panel.date))
                    font: SorvelDesign.tracked(Proto.sans(28, Font.DemiBold), 1)
                    color: Proto.ink
                }
                Row {
                    anchors.right: parent.right
                    IconButton {
                        // What it would show is not built: hidden rather than dead.
                        visible: false
                        name: "clock"
                        hint: "Показать по часам"
                    }
                    IconButton {
                        objectName: "panelPlus"
                        name: "plus"
                        hint: "Добавить в этот день"
                        onClicked: panel.creating = true
                    }
                }
            }
            Text {
                id: dateLine
                objectName: "panelDate"
                x: 20
                anchors.top: titleRow.bottom
                anchors.topMargin: 4
                text: ProtoDates.format(panel.date, "d MMMM").toUpperCase()
                font: SorvelDesign.tracked(Proto.sans(12, Font.Medium), 1.4)
                color: Proto.ink2
            }
        }

        Flickable {
            id: scroller
            objectName: "panelScroll"
            width: parent.width
            height: parent.height - header.height
            clip: true
            contentHeight: content.implicitHeight + 8 + 24
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: content
                y: 8
                width: scroller.width

                CalendarTroubleRow {
                    objectName: "calendarTrouble"
                    visible: panel.trouble !== ""
                    text: panel.trouble
                    onSettings: {
                        SettingsState.section = "calendars";
                        AppState.show("settings");
                    }
                }
                PanelSection {
                    visible: panel.hasEvents
                    title: "Из календаря"
                }
                Repeater {
                    model: panel.events
                    CalendarEventRow {
                        required property var modelData
                        objectName: "event:" + modelData.id
                        event: modelData
                    }
                }
                PanelSection {
                    visible: panel.hasRecords
                    topPadding: panel.hasEvents ? 18 : 0
                    title: "Записано"
                }
                PanelCards {
                    model: panel.day.library
                    prefix: "card:"
                }
                PanelCards {
                    model: panel.day.planned
                    prefix: "planned:"
                }
                PanelSection {
                    visible: panel.hasTasks
                    topPadding: panel.hasRecords ? 18 : 0
                    title: "Задачи"
                }
                Repeater {
                    model: panel.day.tasks
                    PanelTask {
                        required property var modelData
                        objectName: "task:" + modelData.id
                        task: modelData
                    }
                }
                Text {
                    objectName: "emptyDay"
                    visible: !panel.hasEvents && !panel.hasRecords && !panel.hasTasks
                    leftPadding: 20
                    rightPadding: 20
                    topPadding: 6
                    width: parent.width
                    wrapMode: Text.Wrap
                    lineHeightMode: Text.FixedHeight
                    lineHeight: 17 + 4
                    text: "В этот день ничего не записано.\nЗадачи появляются сами, когда встреча разобрана."
                    font: Proto.sans(13, Font.Normal)
                    color: Proto.ink3
                }
                PanelSection {
                    topPadding: 22
                    title: "Добавить"
                }
                Loader {
                    objectName: "formHolder"
                    x: 14
                    width: parent.width - 28
                    active: panel.creating
                    visible: active
                    height: active && item ? item.implicitHeight : 0
                    sourceComponent: NewEntryForm {
                        date: panel.date
                        onClose: panel.creating = false
                    }
                }
                ProtoButton {
                    id: addDay
                    objectName: "addDay"
                    visible: !panel.creating
                    pressScale: 0.99
                    x: 14
                    width: parent.width - 28
                    implicitHeight: 44
                    Accessible.name: "Добавить в этот день"
                    onClicked: panel.creating = true
                    background: Rectangle {
                        radius: 6
                        color: Qt.alpha(Proto.ink, addDay.hovered ? 0.1 : 0.05)
                    }
                    Item {
                        anchors.fill: parent
                        implicitHeight: 44
                        SymbolImage {
                            anchors.centerIn: parent
                            name: "plus"
                            pointSize: 13
                            weight: Font.Medium
                            color: addDay.hovered ? Proto.ink : Proto.ink3
                        }
                    }
                }
            }
        }
    }

    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: Qt.alpha(Proto.hair, 0.6)
    }
}
