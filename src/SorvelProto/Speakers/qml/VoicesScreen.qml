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

        // Rows are made only for the part in view: a library of a few years holds hundreds of
        // people and of records with unnamed voices. The people's cards come first, then the
        // unnamed voices under their records. By place, not by value: an evaluation changes the
        // rows in place, so an open menu or sheet stays open; each follows its card's id.
        ListView {
            id: flick
            objectName: "voicesScreen.list"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            cacheBuffer: height

            readonly property var cards: library.cards
            // One entry a row under the unnamed heading: {group} for a record's line, {group, voice}
            // for a voice of it.
            readonly property var unnamed: {
                const rows = [];
                for (const group of library.groups) {
                    rows.push({group: group, voice: null});
                    for (const voice of group.voices)
                        rows.push({group: group, voice: voice});
                }
                return rows;
            }
            model: cards.length + (unnamed.length > 0 ? 1 + unnamed.length : 0)

            header: RowLayout {
                visible: flick.cards.length > 0
                x: 28
                width: flick.width - 56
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
                    text: flick.cards.length
                    font: Proto.sans(11)
                    color: Proto.ink3
                }
                Item {
                    Layout.fillWidth: true
                }
            }

            delegate: Column {
                id: row
                required property int index
                readonly property bool isCard: index < flick.cards.length
                readonly property int unnamedAt: index - flick.cards.length - 1
                readonly property var entry: !isCard && unnamedAt >= 0 ? flick.unnamed[unnamedAt] : null
                width: flick.width

                Loader {
                    width: row.width
                    active: row.isCard
                    visible: active
                    sourceComponent: Column {
                        id: cardEntry
                        readonly property var card: flick.cards[row.index]
                        objectName: "voicesScreen.card." + card.id
                        VoiceCard {
                            library: screen.library
                            card: cardEntry.card
                        }
                        Loader {
                            width: cardEntry.width
                            active: library.opened === cardEntry.card.id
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
                Loader {
                    x: 28
                    width: row.width - 56
                    active: !row.isCard && row.unnamedAt < 0
                    visible: active
                    sourceComponent: UnnamedVoicesHeading {
                        library: screen.library
                    }
                }
                Loader {
                    width: row.width
                    active: row.entry !== null && row.entry.voice === null
                    visible: active
                    sourceComponent: UnnamedVoiceGroupHeading {
                        library: screen.library
                        group: row.entry ? row.entry.group : null
                    }
                }
                Loader {
                    width: row.width
                    active: row.entry !== null && row.entry.voice !== null
                    visible: active
                    sourceComponent: UnnamedVoiceRow {
                        library: screen.library
                        modelData: row.entry ? row.entry.voice : null
                    }
                }
            }

            footer: Column {
                width: flick.width

                Column {
                    objectName: "voicesScreen.empty"
                    visible: flick.cards.length === 0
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

                RowLayout {
                    objectName: "voicesScreen.hidden"
                    visible: library.hiddenLine !== ""
                    x: 28
                    width: parent.width - 56
                    height: visible ? 28 + 24 : 0
                    spacing: 10
                    Text {
                        objectName: "voicesScreen.hiddenLine"
                        text: library.hiddenLine
                        font: Proto.sans(12)
                        color: Proto.ink3
                    }
                    SettingButton {
                        objectName: "voicesScreen.restore"
                        title: "Вернуть"
                        onClicked: library.restoreHidden()
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                }

                Column {
                    objectName: "voicesScreen.footer"
                    visible: flick.cards.length > 0
                    width: parent.width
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
