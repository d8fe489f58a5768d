import QtQuick
import QtQuick.Controls.Basic
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The computer's password for the app lock, asked with the lock's reason. The field is emptied
// as soon as it is answered or cancelled: the password lives no longer than the check.
Item {
    id: dialog

    objectName: "passwordDialog"

    // An empty field sends nothing: the check would only fail and close the dialog.
    function submit() {
        const typed = field.text;
        if (typed.length === 0)
            return;
        field.text = "";
        AppLock.answer(typed);
    }
    // Only a plain Return or Enter answers: a chord that holds them (Ctrl+Return renames) is no answer.
    function submitOnPlainKey(event) {
        event.accepted = true;
        if ((event.modifiers & ~Qt.KeypadModifier) === Qt.NoModifier)
            submit();
    }
    function cancel() {
        field.text = "";
        AppLock.cancelAsking();
    }

    Component.onCompleted: {
        ModalPopups.join(this);
        field.forceActiveFocus();
    }
    // A refused password leaves the field ready for the next, whatever was pressed to send it.
    Connections {
        target: AppLock
        function onFailureChanged() {
            if (AppLock.failure !== "")
                field.forceActiveFocus();
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.5)
    }
    // Every click stays with the dialog.
    MouseArea {
        anchors.fill: parent
    }
    Rectangle {
        anchors.centerIn: parent
        width: 360
        height: content.implicitHeight + 48
        radius: 10
        color: Proto.read
        border.color: Proto.hair

        Column {
            id: content
            anchors.centerIn: parent
            width: parent.width - 48
            spacing: 14

            SorvelLogo {
                size: 22
                color: Proto.ink
                markOnly: true
            }
            Text {
                text: "Пароль компьютера"
                font: Proto.sans(15, Font.Medium)
                color: Proto.ink
            }
            Text {
                objectName: "passwordDialog.reason"
                width: parent.width
                wrapMode: Text.Wrap
                text: "Чтобы " + AppLock.asking + "."
                font: Proto.sans(13)
                color: Proto.ink2
            }
            TextField {
                id: field
                objectName: "passwordDialog.field"
                width: parent.width
                echoMode: TextInput.Password
                placeholderText: "Пароль"
                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhHiddenText
                Keys.onReturnPressed: event => dialog.submitOnPlainKey(event)
                Keys.onEnterPressed: event => dialog.submitOnPlainKey(event)
                Keys.onEscapePressed: dialog.cancel()
            }
            // Why the last password was refused, while the dialog stays for another.
            Text {
                objectName: "passwordDialog.failure"
                width: parent.width
                visible: text !== ""
                wrapMode: Text.Wrap
                text: AppLock.asking !== "" ? AppLock.failure : ""
                font: Proto.sans(12)
                color: Proto.trim
            }
            Row {
                anchors.right: parent.right
                spacing: 10

                Button {
                    objectName: "passwordDialog.cancel"
                    text: "Отмена"
                    onClicked: dialog.cancel()
                }
                Button {
                    objectName: "passwordDialog.submit"
                    text: "Открыть"
                    onClicked: dialog.submit()
                }
            }
        }
    }
}
