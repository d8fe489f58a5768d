import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The sign-in and registration form. It checks nothing itself: AuthState refuses what it must.
FocusScope {
    id: form

    objectName: "signIn.form"

    required property SignInScreenModel model
    readonly property bool signUp: model.mode === "signUp"

    // The form takes the e-mail field's focus whenever it comes into view.
    Component.onCompleted: email.forceActiveFocus()

    Column {
        id: column
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(380, parent.width - 80)
        // Centred on its height without the notices, which grow downwards under the main button:
        // switching the tab or a failure appearing moves nothing under the pointer.
        readonly property real noticesHeight: noticeGap.visible ? noticeGap.height + (deletionNotice.visible ? deletionNotice.height : 0) + (failure.visible ? failure.height : 0) : 0
        y: Math.max(44, (parent.height - 44 - terms.height - (height - noticesHeight)) / 2)

        Text {
            width: parent.width
            objectName: "signIn.title"
            text: form.model.title
            font: Proto.sans(30, Font.Medium)
            color: Proto.ink
        }
        // As tall as the longer of the two modes' subtitles, so the tabs under it stay put.
        Item {
            width: parent.width
            height: Math.max(signInSubtitle.implicitHeight, signUpSubtitle.implicitHeight)
            Text {
                id: signInSubtitle
                objectName: "signIn.subtitle"
                visible: !form.signUp
                width: parent.width
                topPadding: 8
                text: "Записи и расшифровки остаются на этом компьютере. Войди или зарегистрируйся, чтобы начать работу."
                font: Proto.sans(13)
                color: Proto.ink2
                wrapMode: Text.Wrap
            }
            Text {
                id: signUpSubtitle
                objectName: "signUp.subtitle"
                visible: form.signUp
                width: parent.width
                topPadding: 8
                text: "Только почта и пароль - больше ничего не спрашиваем. Если адрес можно подтвердить, письмо придёт на почту."
                font: Proto.sans(13)
                color: Proto.ink2
                wrapMode: Text.Wrap
            }
        }
        // In both modes, so the tabs stay put: what is on this computer is every account's here.
        Text {
            objectName: "signIn.shared"
            width: parent.width
            topPadding: 8
            text: "Записи с расшифровками и саммари, заметки, задачи и голоса на этом компьютере общие: их видит любой аккаунт, который входит здесь."
            font: Proto.sans(12)
            color: Proto.ink3
            wrapMode: Text.Wrap
        }
        Item {
            width: 1
            height: 24
        }
        Row {
            spacing: 4
            ModeTab {
                objectName: "signIn.signInTab"
                title: "Войти"
                active: !form.signUp
                onClicked: form.model.mode = "signIn"
            }
            ModeTab {
                objectName: "signIn.signUp"
                title: "Регистрация"
                active: form.signUp
                onClicked: form.model.mode = "signUp"
            }
        }
        Item {
            width: 1
            height: 20
        }
        AuthField {
            id: email
            objectName: "signIn.email"
            width: parent.width
            label: "Почта"
            placeholder: "anna@example.ru"
            text: AuthState.email
            onEdited: text => AuthState.email = text
            KeyNavigation.tab: password
        }
        Item {
            width: 1
            height: 12
        }
        AuthField {
            id: password
            objectName: "signIn.password"
            width: parent.width
            label: "Пароль"
            placeholder: "пароль"
            secure: true
            text: AuthState.password
            onEdited: text => AuthState.password = text
            onAccepted: form.model.submit()
            KeyNavigation.tab: email
        }
        Item {
            width: 1
            height: 10
        }
        ProtoButton {
            id: remember
            objectName: "signIn.remember"
            visible: !form.signUp
            width: parent.width
            pressScale: 0.97
            focusPolicy: Qt.NoFocus
            Accessible.name: "Запомнить вход"
            onClicked: form.model.toggleRemember()

            Row {
                spacing: 7
                AuthCheckMark {
                    objectName: "signIn.remember.mark"
                    anchors.verticalCenter: parent.verticalCenter
                    on: form.model.remember
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Запомнить вход"
                    font: Proto.sans(12)
                    color: Proto.ink2
                }
            }
        }
        // The registration has no remember toggle; its place stays, so nothing below moves.
        Item {
            visible: form.signUp
            width: 1
            height: remember.implicitHeight
        }
        Item {
            width: 1
            height: 10
        }
        Row {
            width: parent.width
            spacing: 7

            ProtoButton {
                id: agreed
                objectName: "signIn.agreed"
                pressScale: 0.97
                focusPolicy: Qt.NoFocus
                Accessible.name: "Согласие"
                checkable: false
                onClicked: form.model.toggleAgreed()

                Item {
                    implicitWidth: mark.implicitWidth
                    implicitHeight: mark.implicitHeight + 2
                    AuthCheckMark {
                        id: mark
                        y: 2
                        on: form.model.agreed
                    }
                }
            }
            Text {
                objectName: "signIn.consent"
                width: parent.width - agreed.width - parent.spacing
                text: "Соглашаюсь с <a href=\"/legal/politika/\">политикой обработки персональных данных</a> и <a href=\"/legal/oferta/\">условиями сервиса</a>"
                textFormat: Text.StyledText
                linkColor: Proto.trim
                font: Proto.sans(12)
                color: Proto.ink2
                wrapMode: Text.Wrap
                onLinkActivated: link => AccountActions.openPage(link)

                HoverHandler {
                    cursorShape: parent.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
                }
            }
        }
        Item {
            width: 1
            height: 18
        }
        AuthPrimaryButton {
            objectName: "signIn.submit"
            width: parent.width
            title: form.signUp ? "Создать аккаунт" : "Войти"
            enabled: form.model.primaryEnabled
            onClicked: form.model.submit()
        }
        // The deletion notice and the failure box never show together. They come under the main
        // button, so a failure it brings leaves it where the pointer pressed it.
        Item {
            id: noticeGap
            width: 1
            height: 12
            visible: form.model.deletionNoticeShown || form.model.failureShown
        }
        AuthNotice {
            id: deletionNotice
            objectName: "signIn.deletionNotice"
            visible: form.model.deletionNoticeShown
            width: parent.width
            symbol: "trash"
            text: AuthState.deletionNoticeText
        }
        AuthNotice {
            id: failure
            objectName: "signIn.failure"
            visible: form.model.failureShown
            width: parent.width
            symbol: "exclamationmark.triangle"
            symbolColor: Proto.trim
            tint: Proto.trim
            tintOpacity: 0.12
            text: AuthState.phaseMessage
        }
        Item {
            width: 1
            height: 14
        }
        ProtoButton {
            objectName: "signIn.forgot"
            pressScale: 0.97
            focusPolicy: Qt.NoFocus
            Accessible.name: "Забыл пароль?"
            onClicked: AccountActions.openPage("/reset-password/")

            Text {
                text: "Забыл пароль?"
                font: Proto.sans(12)
                color: Proto.ink2
            }
        }
    }

    Text {
        id: terms
        objectName: "signIn.terms"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 44
        anchors.left: column.left
        width: column.width
        text: "Продолжая, ты соглашаешься с условиями и <a href=\"/legal/politika/\">политикой приватности</a>."
        textFormat: Text.StyledText
        linkColor: Proto.trim
        font: Proto.sans(11)
        color: Proto.ink3
        wrapMode: Text.Wrap
        onLinkActivated: link => AccountActions.openPage(link)
    }
}
