import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The step of an account pending deletion: its purge date and, while the code still can, the
// code from the letter that cancels it.
FocusScope {
    id: step

    objectName: "signIn.deletionStep"

    Component.onCompleted: if (code.visible)
        code.forceActiveFocus()

    Column {
        anchors.centerIn: parent
        width: Math.min(520, parent.width) - 112

        Text {
            width: parent.width
            text: "Аккаунт удаляется"
            font: Proto.sans(30, Font.Medium)
            color: Proto.ink
        }
        Text {
            objectName: "signIn.deletionText"
            width: parent.width
            topPadding: 8
            text: AuthState.deletionPendingText
            textFormat: Text.PlainText
            font: Proto.sans(13)
            color: Proto.ink2
            wrapMode: Text.Wrap
        }
        Item {
            width: 1
            height: 24
            visible: AuthState.codeCancellable
        }
        AuthCodeField {
            id: code
            objectName: "signIn.deletionCode"
            visible: AuthState.codeCancellable
            width: parent.width
            Accessible.name: "Код из письма об удалении"
            text: AuthState.deletionCodeInput
            onTextEdited: AuthState.deletionCodeInput = text
            onAccepted: AuthState.cancelDeletion()
        }
        Item {
            width: 1
            height: 12
            visible: AuthState.hasDeletionFailure
        }
        AuthNotice {
            objectName: "signIn.deletionFailure"
            visible: AuthState.hasDeletionFailure
            width: parent.width
            symbol: "exclamationmark.triangle"
            symbolColor: Proto.trim
            tint: Proto.trim
            tintOpacity: 0.12
            text: AuthState.deletionFailureText
        }
        Item {
            width: 1
            height: 18
            visible: AuthState.codeCancellable
        }
        AuthPrimaryButton {
            objectName: "signIn.cancelDeletion"
            visible: AuthState.codeCancellable
            width: parent.width
            title: "Отменить удаление"
            enabled: !AuthState.busy
            onClicked: AuthState.cancelDeletion()
        }
        Item {
            width: 1
            height: 16
        }
        AuthTextButton {
            objectName: "signIn.deletionBack"
            title: "Назад ко входу"
            color: Proto.ink3
            onClicked: AuthState.leaveDeletion()
        }
    }
}
