import QtQuick
import QtQuick.Controls.Basic
import Sorvel.Proto
import Sorvel.Proto.Design

// A summary's main text: the user's correction, else the machine text; a thin bar marks a
// correction. While its record is open in the one editor of the application it is the editor.
Item {
    id: main

    property int item
    property string original

    readonly property bool editing: SummaryEdits.editing !== null && SummaryEdits.editing === main.item
    readonly property bool corrected: SummaryEdits.revision >= 0 && SummaryEdits.has(main.item)
    readonly property string shownText: SummaryEdits.revision >= 0 && corrected ? SummaryEdits.text(main.item) : original

    objectName: "summaryMain"
    width: parent ? parent.width : implicitWidth
    implicitHeight: editing ? editor.implicitHeight : reading.implicitHeight

    Item {
        id: reading
        visible: !main.editing
        width: parent.width
        implicitHeight: readText.implicitHeight + 12

        Text {
            id: readText
            objectName: "summaryMain.text"
            y: 12
            width: parent.width
            text: main.shownText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Proto.sans(16)
            lineHeightMode: Text.FixedHeight
            lineHeight: 21 + 6
            color: Proto.ink
        }
        Rectangle {
            objectName: "summaryMain.bar"
            visible: main.corrected
            x: -12
            y: readText.y
            width: 2
            height: readText.height
            radius: 1
            color: Qt.alpha(Proto.trim, 0.5)
        }
    }

    Column {
        id: editor
        visible: main.editing
        width: parent.width
        topPadding: 12
        spacing: 10

        TextArea {
            id: field
            objectName: "summaryMain.field"
            width: parent.width
            // A text that gets shorter during the edit leaves the field as tall as it was, so the
            // buttons under it never move away from the pointer.
            property real tallest: 0
            height: Math.max(implicitHeight, tallest)
            onImplicitHeightChanged: if (main.editing) tallest = Math.max(tallest, implicitHeight)
            onWidthChanged: tallest = 0
            Connections {
                target: main
                function onEditingChanged() {
                    field.tallest = main.editing ? field.implicitHeight : 0;
                }
            }
            text: SummaryEdits.draft
            onTextChanged: if (main.editing && SummaryEdits.draft !== text) SummaryEdits.draft = text
            wrapMode: TextEdit.Wrap
            font: Proto.sans(16)
            color: Proto.ink
            leftPadding: 11
            rightPadding: 11
            topPadding: 9
            bottomPadding: 9
            background: Rectangle {
                radius: 6
                color: Qt.alpha(Proto.ink, 0.05)
                border.width: 1
                border.color: Proto.trim
            }
            // The draft can change from outside the field (another view's editor, a new begin).
            Connections {
                target: SummaryEdits
                function onDraftChanged() {
                    if (field.text !== SummaryEdits.draft) field.text = SummaryEdits.draft;
                }
            }
        }
        Row {
            spacing: 8
            CapsButton {
                objectName: "summaryMain.save"
                title: "СОХРАНИТЬ"
                kind: "primary"
                onClicked: SummaryEdits.save()
            }
            CapsButton {
                objectName: "summaryMain.cancel"
                title: "ОТМЕНА"
                kind: "quiet"
                onClicked: SummaryEdits.cancel()
            }
            CapsButton {
                objectName: "summaryMain.machine"
                visible: main.corrected
                title: "ВЕРНУТЬ МАШИННОЕ"
                kind: "quiet"
                onClicked: SummaryEdits.returnToMachine(main.item)
            }
        }
    }
}
