import QtQuick
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design
import Sorvel.Proto.Playback

// One point of the sample summary with its time code; under the pointer it offers to put the point
// into the task calendar on its deadline, or on a day picked in the date picker. A placed point
// shows its day and can be moved or taken out again. The placement lives as long as the row.
Item {
    id: row

    // {id, text, time, detectedDate (or null), detectedPhrase, ownerName}
    property var point
    property int rowIndex: 0

    property bool pickingDate: false
    property var placedOn: null
    property int taskID: -1
    readonly property bool placed: placedOn !== null
    readonly property bool hasDate: point.detectedDate !== null && point.detectedDate !== undefined

    objectName: "summaryPoint." + rowIndex
    width: parent ? parent.width : implicitWidth
    implicitHeight: content.implicitHeight + 24
    z: pickingDate ? 70 : 0

    function place(date) {
        row.taskID = SummaryPoints.placeOn(row.point.id, row.taskID, date);
        row.placedOn = date;
        row.pickingDate = false;
    }
    function unplace() {
        if (row.taskID >= 0) SummaryPoints.unplace(row.taskID);
        row.placedOn = null;
        row.taskID = -1;
        Sounds.play("event_delete");
    }

    HoverHandler {
        id: hover
    }

    RowLayout {
        id: content
        y: 12
        width: parent.width
        spacing: 12

        Column {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 6
            Text {
                width: parent.width
                text: row.point.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Proto.sans(15)
                lineHeightMode: Text.FixedHeight
                lineHeight: 20 + 4
                color: Proto.ink
            }
            Row {
                visible: row.point.detectedPhrase !== "" && !row.placed
                spacing: 6
                SymbolImage {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "text.quote"
                    pointSize: 9
                    color: Proto.ink3
                }
                Text {
                    text: "срок из слов «" + row.point.detectedPhrase + "»"
                    font: Proto.sans(11)
                    color: Proto.ink3
                }
            }
            Row {
                objectName: "summaryPoint." + row.rowIndex + ".placed"
                visible: row.placed
                spacing: 7
                SymbolImage {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "checkmark"
                    pointSize: 9
                    weight: Font.DemiBold
                    color: Proto.trim
                }
                Text {
                    objectName: "summaryPoint." + row.rowIndex + ".placedText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.placed ? SummaryPoints.placedText(row.placedOn) : ""
                    font: SorvelDesign.tracked(Proto.sans(10, Font.DemiBold), 1.2)
                    color: Proto.trim
                }
                ProtoButton {
                    objectName: "summaryPoint." + row.rowIndex + ".change"
                    pressScale: 0.97
                    Text {
                        text: "<u>изменить</u>"
                        textFormat: Text.StyledText
                        font: Proto.sans(11)
                        color: Proto.trim
                    }
                    onClicked: row.pickingDate = true
                }
                ProtoButton {
                    objectName: "summaryPoint." + row.rowIndex + ".remove"
                    pressScale: 0.97
                    Text {
                        text: "<u>убрать</u>"
                        textFormat: Text.StyledText
                        font: Proto.sans(11)
                        color: Proto.trim
                    }
                    onClicked: row.unplace()
                }
            }
        }
        Item {
            Layout.minimumWidth: 10
            Layout.preferredWidth: 10
        }
        ProtoButton {
            id: add
            objectName: "summaryPoint." + row.rowIndex + ".add"
            Layout.alignment: Qt.AlignTop
            pressScale: 0.97
            visible: opacity > 0
            opacity: hover.hovered && !row.placed ? 1 : 0
            Behavior on opacity {
                NumberAnimation {
                    duration: 150
                }
            }
            leftPadding: 10
            rightPadding: 10
            implicitHeight: 24
            background: Rectangle {
                radius: 4
                color: Proto.trim
            }
            Row {
                anchors.centerIn: parent
                spacing: 5
                SymbolImage {
                    anchors.verticalCenter: parent.verticalCenter
                    name: row.hasDate ? "plus" : "calendar.badge.plus"
                    pointSize: 9
                    weight: Font.DemiBold
                    color: "white"
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.hasDate ? SummaryPoints.addText(row.point.detectedDate) : "ВЫБРАТЬ ДАТУ"
                    font: SorvelDesign.tracked(Proto.sans(10, Font.DemiBold), 1.2)
                    color: "white"
                }
            }
            onClicked: row.hasDate ? row.place(row.point.detectedDate) : (row.pickingDate = true)
        }
        Text {
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 40
            horizontalAlignment: Text.AlignRight
            text: row.point.time
            font: Proto.sans(12, Font.Medium)
            color: Proto.ink3
        }
    }
    Hair {
        anchors.bottom: parent.bottom
        width: parent.width
        color: Qt.alpha(Proto.hair, 0.5)
    }

    DatePickerPopup {
        wanted: row.pickingDate
        x: row.width - width
        y: 34
        // Read as it opens.
        initial: !wanted ? new Date() : row.placed ? row.placedOn : row.hasDate ? row.point.detectedDate : DatePicker.today()
        onPick: day => row.place(day)
        onDismissed: row.pickingDate = false
    }
}
