import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The voices nobody has named yet, by record, newest first: each heard, confirmed, named, opened
// in its record or removed from the lists; the short ones all at once; the removed ones back.
Column {
    id: section

    property var library

    objectName: "voicesScreen.unnamed"

    RowLayout {
        visible: section.library.groups.length > 0
        x: 28
        width: section.width - 56
        height: visible ? 26 + 28 + 6 : 0
        spacing: 8
        Text {
            Layout.topMargin: 26
            text: "ЕЩЁ НЕ НАЗВАНЫ"
            font: SorvelDesign.tracked(Proto.sans(10, Font.DemiBold), 1.6)
            color: Proto.ink3
        }
        Text {
            objectName: "voicesScreen.unnamed.count"
            Layout.topMargin: 26
            text: section.library.unnamedCount
            font: Proto.sans(11)
            color: Proto.ink3
        }
        Item {
            Layout.fillWidth: true
        }
        SettingButton {
            objectName: "voicesScreen.unnamed.short"
            Layout.topMargin: 26
            visible: section.library.shortCount >= 3
            title: "Убрать короче 3 реплик · " + section.library.shortCount
            onClicked: section.library.hideShort()
        }
    }

    Repeater {
        model: section.library.groups
        Column {
            id: group
            required property var modelData
            width: section.width

            RowLayout {
                x: 28
                width: parent.width - 56
                height: 16 + 22 + 6
                spacing: 8
                Text {
                    Layout.topMargin: 10
                    text: group.modelData.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: Proto.sans(13, Font.Medium)
                    color: Proto.ink2
                }
                Text {
                    Layout.topMargin: 10
                    text: group.modelData.line
                    font: Proto.sans(12)
                    color: Proto.ink3
                }
                Item {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 8
                }
                ProtoButton {
                    Layout.topMargin: 10
                    pressScale: 0.97
                    implicitWidth: openText.implicitWidth
                    implicitHeight: openText.implicitHeight
                    Text {
                        id: openText
                        text: "<u>Открыть запись</u>"
                        textFormat: Text.StyledText
                        font: Proto.sans(11)
                        color: Proto.ink3
                    }
                    onClicked: section.library.openRecord(group.modelData.item)
                }
            }
            Repeater {
                model: group.modelData.voices
                Column {
                    id: voiceRow
                    required property var modelData
                    readonly property string key: modelData.key
                    objectName: "voicesScreen.voice." + key
                    width: group.width
                    RowLayout {
                        x: 28
                        width: parent.width - 56
                        height: 30 + 28
                        spacing: 14
                        VoicePip {
                            color: voiceRow.modelData.color
                            height: 22
                        }
                        Column {
                            spacing: 3
                            Text {
                                text: voiceRow.modelData.name
                                textFormat: Text.PlainText
                                font: Proto.sans(15, Font.Medium)
                                color: Proto.ink
                            }
                            Text {
                                text: voiceRow.modelData.turns
                                font: Proto.sans(12)
                                color: Proto.ink3
                            }
                        }
                        Item {
                            Layout.fillWidth: true
                            Layout.minimumWidth: 12
                        }
                        Row {
                            visible: voiceRow.modelData.proposal !== ""
                            spacing: 6
                            Text {
                                objectName: voiceRow.objectName + ".proposal"
                                anchors.verticalCenter: parent.verticalCenter
                                text: voiceRow.modelData.proposal
                                textFormat: Text.PlainText
                                font: Proto.sans(12)
                                color: Proto.ink2
                            }
                            SettingButton {
                                objectName: voiceRow.objectName + ".confirm"
                                title: "Это " + voiceRow.modelData.person
                                kind: "strong"
                                onClicked: section.library.confirm(voiceRow.key)
                            }
                        }
                        IconButton {
                            objectName: voiceRow.objectName + ".listen"
                            visible: voiceRow.modelData.audio
                            name: "play.fill"
                            hint: "Послушать голос"
                            onClicked: section.library.listen(voiceRow.key)
                        }
                        SpeakerMenu {
                            id: naming
                            objectName: voiceRow.objectName + ".naming"
                            implicitWidth: namingText.implicitWidth + 8
                            implicitHeight: 24
                            panelWidth: 280
                            fetch: function () {
                                return section.library.namingMenu(voiceRow.key);
                            }
                            onChosen: index => section.library.chooseNaming(index)
                            Text {
                                id: namingText
                                anchors.centerIn: parent
                                text: "Назвать"
                                font: Proto.sans(12, Font.Medium)
                                color: Proto.ink2
                            }
                            Popup {
                                id: sheetPopup
                                y: naming.height + 4
                                x: naming.width - width
                                padding: 0
                                margins: 8
                                closePolicy: Popup.CloseOnPressOutsideParent | Popup.CloseOnEscape
                                readonly property bool wanted: section.library.namingRow === voiceRow.key
                                onWantedChanged: wanted ? open() : close()
                                onClosed: section.library.closeNaming()
                                background: Item {}
                                contentItem: Loader {
                                    active: sheetPopup.visible
                                    sourceComponent: PersonSheetPanel {
                                        Component.onCompleted: {
                                            sheet.openForVoice(section.library.itemOf(voiceRow.key),
                                                               section.library.voiceOf(voiceRow.key));
                                            focusFirst();
                                        }
                                        onDone: section.library.closeNaming()
                                    }
                                }
                            }
                        }
                        SettingButton {
                            objectName: voiceRow.objectName + ".hide"
                            title: "Убрать"
                            onClicked: section.library.hide(voiceRow.key)
                        }
                    }
                    Rectangle {
                        width: parent.width
                        height: 1
                        color: Qt.alpha(Proto.hair, Proto.hair.a * 0.5)
                    }
                }
            }
        }
    }

    RowLayout {
        objectName: "voicesScreen.hidden"
        visible: section.library.hiddenLine !== ""
        x: 28
        width: section.width - 56
        height: visible ? 28 + 24 : 0
        spacing: 10
        Text {
            objectName: "voicesScreen.hiddenLine"
            text: section.library.hiddenLine
            font: Proto.sans(12)
            color: Proto.ink3
        }
        SettingButton {
            objectName: "voicesScreen.restore"
            title: "Вернуть"
            onClicked: section.library.restoreHidden()
        }
        Item {
            Layout.fillWidth: true
        }
    }
}
