import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// An unnamed voice: heard, confirmed, named, or removed from the lists.
Column {
    id: voiceRow
    property var library
    // The voice as the library lists it: key, name, color, turns, proposal, person, audio.
    property var modelData
    readonly property string key: modelData ? modelData.key : ""
    objectName: "voicesScreen.voice." + key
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
                onClicked: voiceRow.library.confirm(voiceRow.key)
            }
        }
        IconButton {
            objectName: voiceRow.objectName + ".listen"
            visible: voiceRow.modelData.audio
            name: "play.fill"
            hint: "Послушать голос"
            onClicked: voiceRow.library.listen(voiceRow.key)
        }
        SpeakerMenu {
            id: naming
            objectName: voiceRow.objectName + ".naming"
            implicitWidth: namingText.implicitWidth + 8
            implicitHeight: 24
            panelWidth: 280
            fetch: function () {
                return voiceRow.library.namingMenu(voiceRow.key);
            }
            onChosen: index => voiceRow.library.chooseNaming(index)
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
                readonly property bool wanted: voiceRow.library.namingRow === voiceRow.key
                onWantedChanged: wanted ? open() : close()
                onClosed: voiceRow.library.closeNaming()
                background: Item {}
                contentItem: Loader {
                    active: sheetPopup.visible
                    sourceComponent: PersonSheetPanel {
                        Component.onCompleted: {
                            sheet.openForVoice(voiceRow.library.itemOf(voiceRow.key),
                                               voiceRow.library.voiceOf(voiceRow.key));
                            focusFirst();
                        }
                        onDone: voiceRow.library.closeNaming()
                    }
                }
            }
        }
        SettingButton {
            objectName: voiceRow.objectName + ".hide"
            title: "Убрать"
            onClicked: voiceRow.library.hide(voiceRow.key)
        }
    }
    Rectangle {
        width: parent.width
        height: 1
        color: Qt.alpha(Proto.hair, Proto.hair.a * 0.5)
    }
}
