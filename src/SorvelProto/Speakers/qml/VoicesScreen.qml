import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design
import Sorvel.Proto.People

// The voice library: heading, recognition bar with its status line, the people's cards most
// recently heard first with their samples, the voices nobody has named yet by record, the privacy note and the reset.
Rectangle {
    id: screen

    readonly property alias library: library
    readonly property alias contactsOpen: contacts.opened
    readonly property alias contactsDim: contacts.background
    objectName: "voicesScreen"
    color: Proto.read

    VoiceLibraryState {
        id: library
    }
    Component.onCompleted: library.appeared()

    component Rule: Rectangle {
        Layout.fillWidth: true
        height: 1
        color: Qt.alpha(Proto.hair, Proto.hair.a * 0.5)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Column {
            Layout.leftMargin: 28
            Layout.topMargin: 44
            Layout.bottomMargin: 18
            spacing: 9
            Text {
                text: "Спикеры"
                font: Proto.sans(38, Font.Medium)
                color: Proto.ink
            }
            Text {
                text: "ОПРЕДЕЛЯЮ СПИКЕРОВ ПО ГОЛОСУ"
                font: SorvelDesign.tracked(Proto.sans(12, Font.Medium), 1.2)
                color: Proto.ink2
            }
        }
        Rectangle {
            Layout.fillWidth: true
            height: 1
            color: Proto.hair
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 28
            Layout.rightMargin: 28
            Layout.topMargin: 10
            Layout.bottomMargin: 10
            spacing: 12
            Text {
                objectName: "voicesScreen.status"
                Layout.fillWidth: true
                Layout.minimumWidth: 8
                text: library.statusLine
                elide: Text.ElideRight
                font: Proto.sans(12)
                color: Proto.ink3
            }
            CapsButton {
                objectName: "voicesScreen.recognize"
                title: library.running ? "ОТМЕНА" : "УЗНАТЬ ГОЛОСА"
                kind: "quiet"
                onClicked: library.recognize()
                Tip {
                    enabled: !library.running
                    visible: enabled
                    text: library.recognizeTip
                    edge: "bottom"
                }
            }
        }
        VoiceModelLine {
            visible: library.modelLineShown
            Layout.fillWidth: true
            Layout.leftMargin: 28
            Layout.rightMargin: 28
            Layout.bottomMargin: 10
        }
        Rule {}

        Flickable {
            id: flick
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: content.implicitHeight
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: content
                width: flick.width

                RowLayout {
                    visible: library.cards.length > 0
                    x: 28
                    width: parent.width - 56
                    height: visible ? 22 + 16 + 6 : 0
                    spacing: 8
                    Text {
                        Layout.topMargin: 16
                        text: "ЛЮДИ"
                        font: SorvelDesign.tracked(Proto.sans(10, Font.DemiBold), 1.6)
                        color: Proto.ink3
                    }
                    Text {
                        Layout.topMargin: 16
                        text: library.cards.length
                        font: Proto.sans(11)
                        color: Proto.ink3
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                }
                // By place, not by value: an evaluation changes the cards in place, so an open menu
                // or sheet stays open; each follows its card's id.
                Repeater {
                    model: library.cards.length
                    Column {
                        id: entry
                        required property int index
                        readonly property var card: library.cards[index]
                        objectName: "voicesScreen.card." + card.id
                        width: content.width
                        VoiceCard {
                            library: screen.library
                            card: entry.card
                        }
                        Loader {
                            width: entry.width
                            active: library.opened === entry.card.id
                            visible: active
                            sourceComponent: VoiceSamples {
                                library: screen.library
                            }
                        }
                        Rectangle {
                            width: parent.width
                            height: 1
                            color: Qt.alpha(Proto.hair, Proto.hair.a * 0.5)
                        }
                    }
                }
                Column {
                    objectName: "voicesScreen.empty"
                    visible: library.cards.length === 0
                    x: 28
                    width: Math.min(parent.width - 56, 620)
                    topPadding: 26
                    bottomPadding: 26
                    spacing: 8
                    Text {
                        text: "Пока никого"
                        font: Proto.sans(15, Font.Medium)
                        color: Proto.ink
                    }
                    Text {
                        width: parent.width
                        text: "Открой запись, вкладку «Спикеры», назови голос - и он попадёт сюда. Дальше я узнаю этого человека в новых встречах и предложу имя."
                        wrapMode: Text.WordWrap
                        font: Proto.sans(13)
                        color: Proto.ink3
                    }
                }

                UnnamedVoicesSection {
                    width: content.width
                    library: screen.library
                }

                Column {
                    objectName: "voicesScreen.footer"
                    visible: library.cards.length > 0
                    width: content.width
                    topPadding: 18
                    bottomPadding: 18
                    spacing: 12
                    Text {
                        x: 28
                        width: Math.min(parent.width - 56, 620)
                        text: "Голоса хранятся только на этом компьютере: на сервер они не уходят и в отчёт о проблеме не попадают. «Забыть» стирает отпечаток насовсем."
                        wrapMode: Text.WordWrap
                        font: Proto.sans(12)
                        color: Proto.ink3
                    }
                    RowLayout {
                        x: 28
                        width: parent.width - 56
                        spacing: 10
                        SettingButton {
                            objectName: "voicesScreen.reset"
                            visible: !library.resetting
                            title: "Начать разметку заново"
                            kind: "danger"
                            onClicked: library.startReset()
                        }
                        Text {
                            objectName: "voicesScreen.resetWarning"
                            visible: library.resetting
                            Layout.maximumWidth: 420
                            text: "Имена в записях и все образцы голосов будут стёрты. Люди с должностями и картинками останутся."
                            wrapMode: Text.WordWrap
                            font: Proto.sans(12)
                            color: Proto.ink2
                        }
                        SettingButton {
                            objectName: "voicesScreen.resetConfirm"
                            visible: library.resetting
                            title: "Стереть разметку"
                            kind: "danger"
                            onClicked: library.reset()
                        }
                        SettingButton {
                            objectName: "voicesScreen.resetCancel"
                            visible: library.resetting
                            title: "Отмена"
                            onClicked: library.cancelReset()
                        }
                        Item {
                            Layout.fillWidth: true
                        }
                    }
                }
            }
        }
    }

    ContactsOverlay {
        id: contacts
        objectName: "voicesScreen.contacts"
        name: library.fromContacts
        person: library.contactsPerson
        onDismissed: library.closeContacts()
    }
}
