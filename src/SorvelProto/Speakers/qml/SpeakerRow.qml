import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design
import Sorvel.Proto.People

// One voice of the record: picture with its menu, colour mark, name (or the name field), role,
// subtitle, warning and suggestion; listen, remember, naming menu, person sheet and "…".
Item {
    id: row

    property var tab
    property int itemID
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
    readonly property bool editing: tab.editing === voiceID
    readonly property string key: "speakers.row." + voiceID
    // The pop-overs follow the tab's state, which holds a voice name: voices of one name open together.
    readonly property bool faceWanted: tab.faceFor === name
    readonly property bool rolesWanted: tab.rolesFor === name
    onFaceWantedChanged: faceWanted ? facePopup.open() : facePopup.close()
    onRolesWantedChanged: rolesWanted ? rolesPopup.open() : rolesPopup.close()
    readonly property alias faceOpen: facePopup.opened
    readonly property alias faceMenu: facePopup.contentItem
    readonly property alias rolesOpen: rolesPopup.opened

    objectName: key
    width: parent ? parent.width : 0
    implicitHeight: layout.implicitHeight + 28

    RowLayout {
        id: layout
        x: 28
        y: 14
        width: row.width - 56
        spacing: 14

        ProtoButton {
            id: avatarButton
            objectName: row.key + ".avatar"
            pressScale: 0.97
            implicitWidth: 30
            implicitHeight: 30
            SpeakerAvatar {
                name: row.name
                person: row.person
                size: 30
            }
            Tip {
                text: "Картинка человека"
            }
            onClicked: row.tab.toggleFace(row.name)
            Popup {
                id: facePopup
                objectName: row.key + ".facePopup"
                y: avatarButton.height + 4
                padding: 0
                margins: 8
                closePolicy: Popup.CloseOnPressOutsideParent | Popup.CloseOnEscape
                onClosed: if (row.tab.faceFor === row.name)
                    row.tab.closeFace()
                background: Item {}
                contentItem: FaceMenu {
                    name: row.name
                    hasPicture: facePopup.visible && row.tab.hasPicture(row.voiceID)
                    onChoose: choice => row.tab.faceChosen(row.voiceID, choice)
                }
            }
        }
        VoicePip {
            color: row.voiceColor
            height: 22
        }
        // The voice's lines give way first in a narrow window: cut with an ellipsis, whole in a tip.
        ColumnLayout {
            id: about
            Layout.minimumWidth: 120
            Layout.fillWidth: true
            spacing: 3

            ProtoButton {
                objectName: row.key + ".name"
                visible: !row.editing
                pressScale: 1
                Layout.maximumWidth: about.width
                implicitWidth: nameRow.implicitWidth
                implicitHeight: nameRow.implicitHeight
                Row {
                    id: nameRow
                    spacing: 6
                    Text {
                        id: nameText
                        objectName: row.key + ".nameText"
                        width: Math.min(implicitWidth, about.width - nameRow.spacing - 12)
                        text: row.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font: Proto.sans(15, Font.Medium)
                        color: Proto.ink
                    }
                    SymbolImage {
                        anchors.verticalCenter: parent.verticalCenter
                        name: row.tab.expanded === row.voiceID ? "chevron.up" : "chevron.down"
                        pointSize: 9
                        weight: Font.DemiBold
                        color: Proto.ink3
                    }
                }
                Tip {
                    text: nameText.truncated ? row.name : ""
                }
                onClicked: row.tab.toggleExpanded(row.voiceID)
            }
            TextField {
                id: nameField
                objectName: row.key + ".field"
                visible: row.editing
                Layout.fillWidth: true
                text: row.tab.draft
                placeholderText: "Имя"
                placeholderTextColor: Proto.ink3
                font: Proto.sans(15, Font.Medium)
                color: Proto.ink
                padding: 0
                background: Item {}
                // The dictation target: "speaker.<voice id>", its phrase a sample first name.
                property string dictationID: "speaker." + row.voiceID
                property string dictationPhrase: "Ольга"
                onTextEdited: row.tab.draft = text
                onAccepted: row.tab.commit(row.voiceID)
            }
            Text {
                id: roleText
                visible: !row.automatic && row.roleLine !== ""
                Layout.maximumWidth: about.width
                text: row.roleLine
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Proto.sans(12, Font.Medium)
                color: Proto.ink2
                Tip {
                    text: roleText.truncated ? row.roleLine : ""
                }
            }
            Text {
                id: subtitleText
                objectName: row.key + ".subtitle"
                Layout.maximumWidth: about.width
                text: row.subtitle
                elide: Text.ElideRight
                font: Proto.sans(12)
                color: Proto.ink3
                Tip {
                    text: subtitleText.truncated ? row.subtitle : ""
                }
            }
            Text {
                objectName: row.key + ".messy"
                visible: row.messy
                Layout.fillWidth: true
                Layout.topMargin: 2
                text: "Голос не запомнил: в этих репликах говорит не один человек. Отдели чужие реплики - и попробую снова."
                wrapMode: Text.WordWrap
                font: Proto.sans(12)
                color: Proto.ink3
            }
            RowLayout {
                visible: row.guessLine !== ""
                Layout.fillWidth: true
                Layout.topMargin: 2
                spacing: 8
                Text {
                    objectName: row.key + ".guess"
                    Layout.fillWidth: true
                    text: row.guessLine
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    font: Proto.sans(12)
                    color: Proto.trim
                }
                SettingButton {
                    objectName: row.key + ".guess.yes"
                    title: "Да"
                    kind: "strong"
                    onClicked: row.tab.acceptGuess(row.voiceID)
                }
                SettingButton {
                    objectName: row.key + ".guess.no"
                    title: "Нет"
                    onClicked: row.tab.declineGuess(row.voiceID)
                }
            }
        }
        Item {
            Layout.minimumWidth: 12
            implicitWidth: 12
        }
        IconButton {
            objectName: row.key + ".listen"
            name: row.tab.playing ? "pause.fill" : "play.fill"
            hint: "Послушать голос"
            enabled: row.tab.canListen
            opacity: enabled ? 1 : 0.4
            onClicked: row.tab.listen(row.voiceID)
        }
        Row {
            visible: !row.automatic && row.remembered
            objectName: row.key + ".remembered"
            spacing: 4
            SymbolImage {
                anchors.verticalCenter: parent.verticalCenter
                name: "checkmark"
                pointSize: 11
                color: Proto.ink3
            }
            Text {
                text: "Голос запомнен"
                font: Proto.sans(11, Font.Medium)
                color: Proto.ink3
            }
        }
        SettingButton {
            objectName: row.key + ".remember"
            visible: !row.automatic && !row.remembered
            title: "Запомнить голос"
            onClicked: row.tab.remember(row.voiceID)
        }
        SpeakerMenu {
            objectName: row.key + ".naming"
            visible: !row.editing
            implicitWidth: 34
            implicitHeight: 24
            panelWidth: 300
            fetch: function () {
                return row.tab.namingMenu(row.voiceID);
            }
            onChosen: index => row.tab.chooseNaming(index)
            Text {
                anchors.centerIn: parent
                text: "Имя"
                font: Proto.sans(12, Font.Medium)
                color: Proto.ink2
            }
        }
        SettingButton {
            objectName: row.key + ".done"
            visible: row.editing
            title: "Готово"
            kind: "strong"
            onClicked: row.tab.commit(row.voiceID)
        }
        ProtoButton {
            id: rolesButton
            objectName: row.key + ".roles"
            pressScale: 0.97
            implicitWidth: rolesText.implicitWidth
            implicitHeight: 24
            Text {
                id: rolesText
                anchors.verticalCenter: parent.verticalCenter
                text: row.automatic ? "Назвать" : "Имя и должность"
                font: Proto.sans(12, Font.Medium)
                color: Proto.ink2
            }
            onClicked: row.tab.toggleRoles(row.name)
            Popup {
                id: rolesPopup
                objectName: row.key + ".rolesPopup"
                y: rolesButton.height + 4
                x: rolesButton.width - width
                padding: 0
                margins: 8
                closePolicy: Popup.CloseOnPressOutsideParent | Popup.CloseOnEscape
                onClosed: if (row.tab.rolesFor === row.name)
                    row.tab.closeRoles()
                background: Item {}
                contentItem: Loader {
                    objectName: row.key + ".rolesSheet"
                    active: rolesPopup.visible
                    sourceComponent: PersonSheetPanel {
                        Component.onCompleted: {
                            sheet.openForVoice(row.itemID, row.voiceID);
                            focusFirst();
                        }
                        onDone: row.tab.toggleRoles(row.name)
                    }
                }
            }
        }
        SpeakerMenu {
            objectName: row.key + ".more"
            implicitWidth: 28
            implicitHeight: 24
            panelWidth: 240
            fetch: function () {
                const others = row.tab.otherVoices(row.voiceID);
                if (others.length === 0)
                    return [];
                const entries = [{
                        kind: "section",
                        title: "Это тот же, кто…",
                        index: -1
                    }];
                for (let i = 0; i < others.length; ++i)
                    entries.push({
                        kind: "item",
                        title: others[i].name,
                        index: others[i].voice
                    });
                return entries;
            }
            onChosen: index => row.tab.merge(row.voiceID, index)
            SymbolImage {
                anchors.centerIn: parent
                name: "ellipsis"
                pointSize: 12
                weight: Font.Medium
                color: Proto.ink2
            }
            Tip {
                text: "Ещё действия с этим голосом"
            }
        }
    }
}
