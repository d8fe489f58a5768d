import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Sorvel.Proto
import Sorvel.Proto.Design

// The sign-in and registration screen; replaced by the account screens. Until then it signs in
// with an address and a password, or registers them and takes the code from the letter, so the
// working window can be reached.
Item {
    id: screen

    objectName: "signInScreen"

    // The failure text of a sign-in that failed; empty otherwise.
    property string failure

    function submit() {
        AuthState.email = email.text;
        AuthState.password = password.text;
        AuthState.signIn(true, agreed.checked);
    }

    function register() {
        AuthState.email = email.text;
        AuthState.password = password.text;
        AuthState.signUp(true, agreed.checked);
    }

    function confirm() {
        AuthState.codeInput = code.text;
        AuthState.confirmCode();
    }

    Placeholder {
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: 48
        name: "SignInScreen"
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: 320
        spacing: 12

        component Field: TextField {
            Layout.fillWidth: true
            color: Proto.ink
            placeholderTextColor: Proto.ink3
            font: Proto.sans(13)
            background: Rectangle {
                radius: 6
                color: Qt.alpha(Proto.ink, parent.activeFocus ? 0.1 : 0.06)
            }
        }

        Text {
            text: "Войти"
            color: Proto.ink
            font: Proto.sans(20, Font.Medium)
        }
        Field {
            id: email
            objectName: "signIn.email"
            placeholderText: "Почта"
            text: AuthState.email
            focus: true
            KeyNavigation.tab: password
        }
        Field {
            id: password
            objectName: "signIn.password"
            placeholderText: "пароль"
            echoMode: TextInput.Password
            text: AuthState.password
            onAccepted: screen.submit()
        }
        CheckBox {
            id: agreed
            objectName: "signIn.agreed"
            Layout.fillWidth: true
            text: "Соглашаюсь с политикой обработки персональных данных и условиями сервиса"
            contentItem: Text {
                leftPadding: agreed.indicator.width + 8
                text: agreed.text
                wrapMode: Text.WordWrap
                color: Proto.ink2
                font: Proto.sans(12)
            }
        }
        Button {
            objectName: "signIn.submit"
            Layout.fillWidth: true
            text: "Войти"
            enabled: !AuthState.busy && email.text !== "" && password.text !== ""
            onClicked: screen.submit()
        }
        Button {
            objectName: "signIn.signUp"
            Layout.fillWidth: true
            visible: !AuthState.awaitingCode
            text: "Создать аккаунт"
            enabled: !AuthState.busy && email.text !== "" && password.text !== ""
            onClicked: screen.register()
        }
        Field {
            id: code
            objectName: "signIn.code"
            visible: AuthState.awaitingCode
            placeholderText: "Код из письма"
            inputMethodHints: Qt.ImhDigitsOnly
            maximumLength: 6
            onAccepted: screen.confirm()
        }
        Button {
            objectName: "signIn.confirm"
            Layout.fillWidth: true
            visible: AuthState.awaitingCode
            text: "Подтвердить"
            enabled: !AuthState.busy && code.text.length === 6
            onClicked: screen.confirm()
        }
        Text {
            objectName: "signIn.codeFailure"
            Layout.fillWidth: true
            visible: AuthState.awaitingCode && AuthState.codeFailureText !== ""
            text: AuthState.codeFailureText
            wrapMode: Text.WordWrap
            color: Proto.ink2
            font: Proto.sans(12)
        }
        Text {
            objectName: "signIn.failure"
            Layout.fillWidth: true
            visible: screen.failure !== ""
            text: screen.failure
            wrapMode: Text.WordWrap
            color: Proto.ink2
            font: Proto.sans(12)
        }
    }
}
