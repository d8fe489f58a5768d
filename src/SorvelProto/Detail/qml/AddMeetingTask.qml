import QtQuick
import QtQuick.Controls.Basic
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The last line under a record's task rows: "Добавить задачу", which turns into a field in place.
// Return adds the text as the user's own task on the next working day; Escape and "Отмена" leave
// without adding.
Item {
    id: add

    property int itemID
    property string meeting

    property bool editing: false
    property string draft: ""

    width: parent ? parent.width : implicitWidth
    implicitHeight: 20 + 22

    function open() {
        draft = "";
        editing = true;
        field.forceActiveFocus();
    }
    function commit() {
        if (MeetingTasks.addByHand(add.itemID, add.draft, add.meeting))
            draft = "";
        editing = false;
    }
    function cancel() {
        editing = false;
    }

    ProtoButton {
        id: button
        objectName: add.objectName + ".button"
        visible: !add.editing
        anchors.fill: parent
        pressScale: 1
        onClicked: add.open()
        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12
            SymbolImage {
                anchors.verticalCenter: parent.verticalCenter
                name: "plus"
                pointSize: 12
                weight: Font.Medium
                color: button.hovered ? Proto.trim : Proto.ink3
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Добавить задачу"
                font: Proto.sans(15)
                color: button.hovered ? Proto.ink : Proto.ink3
            }
        }
    }
    Row {
        visible: add.editing
        anchors.fill: parent
        spacing: 12
        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            name: "plus"
            pointSize: 12
            weight: Font.Medium
            color: Proto.trim
        }
        TextField {
            id: field
            objectName: add.objectName + ".field"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 12 - 12 - 12 - cancelButton.width
            text: add.draft
            onTextEdited: add.draft = text
            placeholderText: "Что сделать - Enter ставит в календарь на ближайший рабочий день"
            placeholderTextColor: Proto.ink3
            font: Proto.sans(15)
            color: Proto.ink
            background: null
            leftPadding: 0
            Keys.onEscapePressed: event => {
                add.cancel();
                event.accepted = true;
            }
            onAccepted: add.commit()
        }
        ProtoButton {
            id: cancelButton
            objectName: add.objectName + ".cancel"
            anchors.verticalCenter: parent.verticalCenter
            pressScale: 0.97
            onClicked: add.cancel()
            Text {
                text: "Отмена"
                font: Proto.sans(11)
                color: Proto.ink3
            }
        }
    }
    Hair {
        anchors.bottom: parent.bottom
        width: parent.width
        color: Qt.alpha(Proto.hair, 0.5)
    }
}
