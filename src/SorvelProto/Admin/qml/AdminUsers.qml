import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The users the console loaded, narrowed by e-mail or name on the screen only. Every cell is the
// server's text, shown as plain text.
Column {
    id: screen

    objectName: "adminUsers"
    width: parent ? parent.width : implicitWidth

    component Cell: Text {
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
    }
    component Caption: Text {
        font: SorvelDesign.tracked(Proto.sans(9, Font.DemiBold), 1.4)
        color: Proto.ink3
    }

    AdminSearchField {
        objectName: "adminUsers.search"
        text: AdminState.userQuery
        placeholder: "Поиск по почте или имени"
        onEdited: text => AdminState.userQuery = text
    }
    Item {
        width: screen.width
        height: captions.height + 28

        Row {
            id: captions
            x: 28
            y: 20
            width: screen.width - 56

            Caption {
                width: parent.width - 120 - 80 - 150
                text: "ПОЧТА"
            }
            Caption {
                width: 120
                text: "ИМЯ"
            }
            Caption {
                width: 80
                text: "ТАРИФ"
            }
            Caption {
                width: 150
                horizontalAlignment: Text.AlignRight
                text: "ПОСЛЕДНИЙ ВХОД"
            }
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Qt.alpha(Proto.hair, 0.5 * Proto.hair.a)
        }
    }
    AdminEmpty {
        visible: AdminState.userRows.length === 0
    }
    Repeater {
        model: AdminState.userRows

        Item {
            objectName: "adminUsers.row." + modelData.id
            width: screen.width
            height: 40

            Row {
                x: 28
                width: parent.width - 56
                height: parent.height

                Cell {
                    objectName: "adminUsers.email"
                    width: parent.width - 120 - 80 - 150
                    text: modelData.email
                    font: Proto.sans(13)
                    color: Proto.ink
                }
                Cell {
                    width: 120
                    text: modelData.name
                    font: Proto.sans(13)
                    color: Proto.ink2
                }
                Cell {
                    width: 80
                    text: modelData.plan
                    font: SorvelDesign.tracked(Proto.sans(11, Font.DemiBold), 0.8)
                    color: modelData.free ? Proto.ink3 : Proto.trim
                }
                Cell {
                    width: 150
                    horizontalAlignment: Text.AlignRight
                    text: modelData.lastLogin
                    font: Proto.sans(12)
                    color: Proto.ink3
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Qt.alpha(Proto.hair, 0.4 * Proto.hair.a)
            }
        }
    }
    Item {
        width: screen.width
        height: footer.implicitHeight + 14

        Text {
            id: footer
            x: 28
            y: 14
            width: screen.width - 56
            text: "Только чтение: тариф и роли меняются на сервере."
            font: Proto.sans(12)
            color: Proto.ink3
            wrapMode: Text.Wrap
        }
    }
}
