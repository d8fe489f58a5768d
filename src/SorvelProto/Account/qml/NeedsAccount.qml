import QtQuick
import Sorvel.Proto
import Sorvel.Proto.Design
import Sorvel.DesignSystem

// The card in place of a server feature while the user works without an account: its button
// leads to the sign-in screen.
Item {
    id: card

    objectName: "needsAccount"

    // What the user wanted to do, as an infinitive phrase, and why that needs the server.
    property string action
    property string because

    implicitWidth: 520 + 56
    implicitHeight: column.implicitHeight + 56

    Column {
        id: column
        x: 28
        y: 28
        width: Math.min(520, card.width - 56)
        spacing: 12

        Text {
            text: "НУЖЕН АККАУНТ"
            font: SorvelDesign.tracked(Proto.sans(11, Font.DemiBold), 1.8)
            color: Proto.trim
        }
        Text {
            objectName: "needsAccount.heading"
            width: parent.width
            text: "Чтобы " + card.action + ", нужен вход"
            textFormat: Text.PlainText
            font: Proto.sans(20, Font.Medium)
            color: Proto.ink
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "needsAccount.because"
            width: parent.width
            text: card.because
            textFormat: Text.PlainText
            font: Proto.sans(13)
            color: Proto.ink2
            wrapMode: Text.Wrap
        }
        Text {
            width: parent.width
            text: "Всё остальное работает и без него: запись, расшифровка на этом компьютере, заметки, поиск и выгрузка."
            font: Proto.sans(12)
            color: Proto.ink3
            wrapMode: Text.Wrap
        }
        // 4 points above the button, not the column's 12.
        Item {
            width: signIn.implicitWidth
            height: signIn.implicitHeight - 8

            ProtoButton {
                id: signIn
                y: -8
                objectName: "needsAccount.signIn"
                pressScale: 0.97
                leftPadding: 20
                rightPadding: 20
                implicitHeight: 38
                Accessible.name: "Войти"
                onClicked: AccountActions.requireAccount()

                background: Rectangle {
                    radius: 6
                    color: Proto.ink
                }
                Text {
                    anchors.centerIn: parent
                    text: "Войти"
                    font: Proto.sans(13, Font.DemiBold)
                    color: Proto.onLight
                }
            }
        }
    }
}
