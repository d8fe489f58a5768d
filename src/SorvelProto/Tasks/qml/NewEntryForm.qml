import QtQuick
import QtQuick.Controls.Basic
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design
import Sorvel.Proto.Playback

// The inline form that adds a planned meeting, a task or a note to a day: title, and by kind the
// start and length and guests, or the due day and owner; a preview of what is added. Its state is
// its own and starts afresh each time it is shown.
Rectangle {
    id: form

    // The day the form opens on; it only seeds `day`.
    property date date
    signal close

    property string kind: "Встреча"
    property alias title: titleField.text
    property date day: date
    property int hour: 10
    property int minute: 0
    property int minutes: 30
    property var owner: CalendarData.people[0]
    property var guests: [0]
    property bool pickingDate: false

    readonly property string clock: CalendarData.clock(hour, minute)
    readonly property bool canSave: CalendarData.canSave(title)
    readonly property string placeholder: CalendarData.placeholder(kind)
    readonly property string deadlineTitle: CalendarData.revision, CalendarData.today, CalendarData.deadlineTitle(day)
    readonly property string previewDetail: CalendarData.previewDetail(kind, day, clock, minutes, guests.length, owner.name)
    readonly property string activeStart: minute === 0 ? hour + ":00" : ""

    objectName: "newEntryForm"
    width: parent ? parent.width : 312
    implicitHeight: column.implicitHeight
    radius: 6
    color: Qt.alpha(Proto.ink, 0.05)
    border.color: Proto.hair
    border.width: 1
    z: pickingDate ? 60 : 0

    Component.onCompleted: {
        // `date` is read once: a later value from the host does not move the entry's day.
        day = date;
        titleField.forceActiveFocus();
    }

    function step(d) {
        const total = CalendarData.step(hour, minute, d);
        hour = Math.floor(total / 60);
        minute = total % 60;
    }
    function pickDeadline(choice) {
        const picked = CalendarData.deadlineDay(choice);
        if (isNaN(picked.getTime()))
            pickingDate = true;
        else
            day = picked;
    }
    function toggleGuest(id) {
        const next = guests.slice();
        const at = next.indexOf(id);
        if (at >= 0)
            next.splice(at, 1);
        else
            next.push(id);
        guests = next;
    }
    function save() {
        if (!CalendarData.save(kind, title, day, hour, minute, minutes, owner.id))
            return;
        form.close();
    }

    Column {
        id: column
        width: parent.width

        // Header: caption, the day button, close.
        Item {
            width: parent.width
            implicitHeight: 46
            height: implicitHeight
            Text {
                x: 18
                anchors.verticalCenter: parent.verticalCenter
                text: "НОВАЯ ЗАПИСЬ"
                font: SorvelDesign.tracked(Proto.sans(11, Font.DemiBold), 1.8)
                color: Proto.ink2
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                ProtoButton {
                    id: dayButton
                    objectName: "formDay"
                    anchors.verticalCenter: parent.verticalCenter
                    implicitWidth: dayRow.implicitWidth + 20
                    implicitHeight: 26
                    background: Rectangle {
                        radius: 4
                        color: Qt.alpha(Proto.ink, 0.1)
                    }
                    onClicked: form.pickingDate = !form.pickingDate
                    Item {
                        implicitWidth: dayRow.implicitWidth + 20
                        implicitHeight: 26
                        Row {
                            id: dayRow
                            anchors.centerIn: parent
                            spacing: 6
                            SymbolImage {
                                anchors.verticalCenter: parent.verticalCenter
                                name: "calendar"
                                pointSize: 10
                                weight: Font.Medium
                                color: Proto.ink
                            }
                            Text {
                                objectName: "formDayText"
                                anchors.verticalCenter: parent.verticalCenter
                                text: Reread.after(CalendarData.today, ProtoDates.human(form.day))
                                font: Proto.sans(12, Font.Medium)
                                color: Proto.ink
                            }
                            SymbolImage {
                                anchors.verticalCenter: parent.verticalCenter
                                name: "chevron.down"
                                pointSize: 7
                                weight: Font.Bold
                                color: Proto.ink
                            }
                        }
                    }
                }
                IconButton {
                    objectName: "formClose"
                    name: "xmark"
                    onClicked: form.close()
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Qt.alpha(Proto.hair, 0.5)
            }
        }

        // Kind selector.
        Item {
            width: parent.width
            implicitHeight: kinds.height + 24
            height: implicitHeight
            FlowLayout {
                id: kinds
                x: 14
                y: 12
                width: parent.width - 28
                spacing: 4
                Repeater {
                    model: ["Встреча", "Задача", "Заметка"]
                    KindChip {
                        required property string modelData
                        objectName: "kind:" + modelData
                        kind: modelData
                        active: form.kind === modelData
                        onClicked: {
                            form.kind = modelData;
                            Sounds.tap("swipe_left");
                        }
                    }
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Qt.alpha(Proto.hair, 0.5)
            }
        }

        FormRow {
            label: "Название"
            Rectangle {
                width: parent.width
                implicitHeight: 38
                radius: 5
                color: Qt.alpha(Proto.ink, 0.06)
                border.width: 1
                border.color: titleField.activeFocus ? Proto.trim : Proto.hair
                TextField {
                    id: titleField
                    objectName: "formTitle"
                    anchors.fill: parent
                    leftPadding: 12
                    rightPadding: 12
                    background: null
                    placeholderText: form.placeholder
                    placeholderTextColor: Proto.ink3
                    font: Proto.sans(15, Font.Normal)
                    color: Proto.ink
                    onAccepted: form.save()
                }
            }
        }

        FormRow {
            visible: form.kind === "Встреча"
            height: visible ? implicitHeight : 0
            label: "Начало"
            Column {
                width: parent.width
                spacing: 6
                Stepper2 {
                    objectName: "formStepper"
                    value: form.clock
                    onUp: form.step(30)
                    onDown: form.step(-30)
                }
                ChipFlow {
                    objectName: "formStarts"
                    width: parent.width
                    items: CalendarData.startTitles()
                    active: form.activeStart
                    onPick: text => {
                        form.hour = parseInt(text);
                        form.minute = 0;
                    }
                }
            }
        }
        FormRow {
            visible: form.kind === "Встреча"
            height: visible ? implicitHeight : 0
            label: "Длится"
            ChipFlow {
                objectName: "formLengths"
                width: parent.width
                items: CalendarData.durationTitles()
                active: CalendarData.durationTitle(form.minutes)
                onPick: text => form.minutes = CalendarData.durationFor(text, form.minutes)
            }
        }
        FormRow {
            visible: form.kind === "Встреча"
            height: visible ? implicitHeight : 0
            label: "Кто будет"
            VoiceFlow {
                objectName: "formGuests"
                width: parent.width
                active: form.guests
                onPick: voice => form.toggleGuest(voice.id)
            }
        }
        FormRow {
            visible: form.kind === "Задача"
            height: visible ? implicitHeight : 0
            label: "Срок"
            ChipFlow {
                objectName: "formDeadlines"
                width: parent.width
                items: CalendarData.deadlineChoices
                active: form.deadlineTitle
                onPick: text => form.pickDeadline(text)
            }
        }
        FormRow {
            visible: form.kind === "Задача"
            height: visible ? implicitHeight : 0
            label: "На ком"
            VoiceFlow {
                objectName: "formOwners"
                width: parent.width
                active: [form.owner.id]
                onPick: voice => form.owner = voice
            }
        }

        // Preview.
        Rectangle {
            width: parent.width
            implicitHeight: previewColumn.implicitHeight + 24
            height: implicitHeight
            color: Qt.alpha(Proto.ink, 0.04)
            Rectangle {
                width: parent.width
                height: 1
                color: Qt.alpha(Proto.hair, 0.5)
            }
            Rectangle {
                x: 18
                anchors.verticalCenter: parent.verticalCenter
                width: 3
                height: 30
                radius: 1.5
                color: form.canSave ? Proto.trim : Proto.ink3
            }
            Column {
                id: previewColumn
                x: 32
                width: parent.width - 50
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    objectName: "previewTitle"
                    width: parent.width
                    text: form.title === "" ? form.placeholder : form.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font: Proto.sans(14, Font.Medium)
                    color: form.title === "" ? Proto.ink3 : Proto.ink
                }
                Text {
                    objectName: "previewDetail"
                    text: form.previewDetail
                    font: SorvelDesign.tracked(Proto.sans(11, Font.Normal), 0.6)
                    color: Proto.ink3
                }
            }
        }

        // Footer.
        Item {
            width: parent.width
            implicitHeight: 58
            height: implicitHeight
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                CapsButton {
                    objectName: "formCancel"
                    anchors.verticalCenter: parent.verticalCenter
                    title: "Отмена"
                    kind: "quiet"
                    onClicked: form.close()
                }
                ProtoButton {
                    id: addButton
                    objectName: "formAdd"
                    anchors.verticalCenter: parent.verticalCenter
                    enabled: form.canSave
                    implicitWidth: addRow.implicitWidth + 32
                    implicitHeight: 34
                    Accessible.name: "Добавить"
                    background: Rectangle {
                        radius: 4
                        color: form.canSave ? Proto.ink : Qt.alpha(Proto.ink, 0.08)
                    }
                    onClicked: form.save()
                    Item {
                        implicitWidth: addRow.implicitWidth + 32
                        implicitHeight: 34
                        Row {
                            id: addRow
                            anchors.centerIn: parent
                            spacing: 7
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "ДОБАВИТЬ"
                                font: SorvelDesign.tracked(Proto.sans(10, Font.DemiBold), 1.4)
                                color: form.canSave ? Proto.onLight : Proto.ink3
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "↵"
                                opacity: 0.6
                                font: Proto.sans(11, Font.Normal)
                                color: form.canSave ? Proto.onLight : Proto.ink3
                            }
                        }
                    }
                }
            }
        }
    }

    // The date picker hangs below the header and sticks out past the form's right edge.
    Loader {
        active: form.pickingDate
        z: 60
        x: form.width + 20 - (item ? item.width : 268)
        y: 44
        sourceComponent: DatePickerPanel {
            initial: form.day
            onPick: picked => {
                form.day = picked;
                form.pickingDate = false;
            }
            onClose: form.pickingDate = false
        }
    }
}
