import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Basic
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design
import Sorvel.Proto.People

// The record's speakers tab: the intro, the project line, the voice model's status, one row per
// voice (longest speaker first) with the open voice's lines, the forget row and the merge hint;
// the contacts picker over a dimmed window while it is open.
Item {
    id: panel

    property int itemID
    readonly property alias speakers: speakers
    readonly property alias contactsOpen: contacts.opened
    readonly property alias contactsDim: contacts.background

    objectName: "detail.speakersPanel"
    implicitHeight: column.implicitHeight

    SpeakersPanelState {
        id: speakers
        itemID: panel.itemID
    }
    Component.onCompleted: speakers.appeared()

    Column {
        id: column
        width: panel.width

        SpeakerIntroCard {}

        Row {
            objectName: "speakers.project"
            visible: speakers.projectShown
            x: 28
            spacing: 8
            height: visible ? 26 + 14 : 0
            Text {
                anchors.verticalCenter: projectMenu.verticalCenter
                text: "ПРОЕКТ"
                font: SorvelDesign.tracked(Proto.sans(10, Font.DemiBold), 1.6)
                color: Proto.ink3
            }
            SpeakerMenu {
                id: projectMenu
                objectName: "speakers.project.menu"
                implicitHeight: 26
                implicitWidth: projectLabel.implicitWidth + 24
                panelWidth: 240
                background: Rectangle {
                    radius: 13
                    color: Qt.alpha(Proto.ink, 0.1)
                }
                fetch: function () {
                    const items = speakers.projectItems;
                    const entries = [];
                    for (let i = 0; i < items.length; ++i)
                        entries.push({
                            kind: "item",
                            title: (items[i].checked ? "✓ " : "") + items[i].title,
                            index: i
                        });
                    return entries;
                }
                onChosen: index => speakers.chooseProject(index)
                Row {
                    id: projectLabel
                    anchors.centerIn: parent
                    spacing: 6
                    Text {
                        objectName: "speakers.project.label"
                        text: speakers.projectLabel
                        textFormat: Text.PlainText
                        font: Proto.sans(13, Font.Medium)
                        color: Proto.ink
                    }
                    SymbolImage {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "chevron.down"
                        pointSize: 8
                        weight: Font.DemiBold
                        color: Proto.ink3
                    }
                }
            }
            Text {
                objectName: "speakers.project.guessed"
                anchors.verticalCenter: projectMenu.verticalCenter
                visible: speakers.projectGuessed
                text: "определил сам"
                font: Proto.sans(11)
                color: Proto.ink3
            }
        }

        Item {
            visible: speakers.modelLineShown
            width: column.width
            height: visible ? modelLine.implicitHeight + 14 : 0
            VoiceModelLine {
                id: modelLine
                x: 28
                width: parent.width - 56
            }
        }

        Text {
            objectName: "speakers.empty"
            visible: speakers.empty
            x: 28
            width: column.width - 56
            topPadding: 22
            bottomPadding: 22
            text: "В этой записи ещё нет разобранных голосов."
            font: Proto.sans(13)
            color: Proto.ink3
        }

        Repeater {
            model: speakers.rows
            delegate: Column {
                id: entry
                required property int voiceID
                required property string name
                required property color voiceColor
                required property string subtitle
                required property bool automatic
                required property string person
                required property string roleLine
                required property bool remembered
                required property bool messy
                required property string guessLine
                width: column.width

                SpeakerRow {
                    tab: speakers
                    itemID: panel.itemID
                    voiceID: entry.voiceID
                    name: entry.name
                    voiceColor: entry.voiceColor
                    subtitle: entry.subtitle
                    automatic: entry.automatic
                    person: entry.person
                    roleLine: entry.roleLine
                    remembered: entry.remembered
                    messy: entry.messy
                    guessLine: entry.guessLine
                }
                Loader {
                    width: entry.width
                    active: speakers.expanded === entry.voiceID
                    visible: active
                    sourceComponent: SpeakerTurnsList {
                        tab: speakers
                        voiceID: entry.voiceID
                    }
                }
                Rectangle {
                    width: entry.width
                    height: 1
                    color: Qt.alpha(Proto.hair, Proto.hair.a * 0.5)
                }
            }
        }

        Item {
            visible: speakers.forgetLine !== ""
            width: column.width
            height: visible ? 16 + forgetRow.height : 0
            Row {
                id: forgetRow
                x: 28
                y: 16
                width: parent.width - 56
                spacing: 10
                Text {
                    objectName: "speakers.forgetLine"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - forgetButton.width - 10
                    text: speakers.forgetLine
                    wrapMode: Text.WordWrap
                    font: Proto.sans(12)
                    color: Proto.ink3
                }
                SettingButton {
                    id: forgetButton
                    objectName: "speakers.forget"
                    title: "Забыть голоса"
                    kind: "danger"
                    onClicked: speakers.forgetAll()
                }
            }
        }

        Text {
            objectName: "speakers.mergeHint"
            visible: speakers.mergeHint
            x: 28
            width: column.width - 56
            topPadding: 16
            text: "Один человек приехал двумя спикерами - нажми «Это тот же, кто…». Отменяется по Ctrl+Z."
            wrapMode: Text.WordWrap
            font: Proto.sans(12)
            color: Proto.ink3
        }
    }

    ContactsOverlay {
        id: contacts
        objectName: "speakers.contacts"
        name: speakers.fromContacts
        person: speakers.contactsPerson
        onDismissed: speakers.closeContacts()
    }
}
