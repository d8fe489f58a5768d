import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The e-mail code step: the code from the letter, confirmed as soon as six characters are in.
FocusScope {
    id: step

    objectName: "signIn.codeStep"

    required property SignInScreenModel model

    Component.onCompleted: code.forceActiveFocus()

    Column {
        anchors.centerIn: parent
        width: Math.min(520, parent.width) - 112

        Text {
            width: parent.width
            text: "Проверь почту"
            font: Proto.sans(30, Font.Medium)
            color: Proto.ink
        }
        Text {
            objectName: "signIn.codeSent"
            width: parent.width
            topPadding: 8
            text: "Если адрес можно подтвердить, письмо с шестизначным кодом придёт на " + AuthState.email + "."
            textFormat: Text.PlainText
            font: Proto.sans(13)
            color: Proto.ink2
            wrapMode: Text.Wrap
        }
        Item {
            width: 1
            height: 24
        }
        AuthCodeField {
            id: code
            objectName: "signIn.code"
            width: parent.width
            text: AuthState.codeInput
            onTextEdited: AuthState.codeInput = text
            onAccepted: AuthState.confirmCode()
        }
        Item {
            width: 1
            height: 12
            visible: AuthState.hasCodeFailure
        }
        AuthNotice {
            objectName: "signIn.codeFailure"
            visible: AuthState.hasCodeFailure
            width: parent.width
            symbol: "exclamationmark.triangle"
            symbolColor: Proto.trim
            tint: Proto.trim
            tintOpacity: 0.12
            text: AuthState.codeFailureText
        }
        Item {
            width: 1
            height: 18
        }
        AuthPrimaryButton {
            objectName: "signIn.confirm"
            width: parent.width
            title: "Подтвердить"
            enabled: step.model.primaryEnabled
            onClicked: AuthState.confirmCode()
        }
        Item {
            width: 1
            height: 16
        }
        Row {
            spacing: 18
            AuthTextButton {
                objectName: "signIn.resend"
                title: "Отправить код ещё раз"
                color: Proto.trim
                onClicked: AuthState.resendCode()
            }
            AuthTextButton {
                objectName: "signIn.codeBack"
                title: "Назад ко входу"
                color: Proto.ink3
                onClicked: AuthState.cancelCode()
            }
        }
        Text {
            objectName: "signIn.codeHint"
            visible: AuthState.codeStartedBySignUp
            width: parent.width
            topPadding: 22
            text: "Если на этот адрес уже есть аккаунт, кода не будет - придёт письмо об этом. Тогда войди с этим адресом."
            font: Proto.sans(12)
            color: Proto.ink2
            wrapMode: Text.Wrap
        }
        Item {
            width: 1
            height: 8
            visible: AuthState.codeStartedBySignUp
        }
        AuthTextButton {
            objectName: "signIn.sameAddress"
            visible: AuthState.codeStartedBySignUp
            title: "Войти с этим адресом"
            color: Proto.trim
            weight: Font.DemiBold
            onClicked: step.model.signInWithSameAddress()
        }
    }
}
