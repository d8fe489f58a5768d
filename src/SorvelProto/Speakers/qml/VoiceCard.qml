import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design
import Sorvel.Proto.People

// One card of the voice library: picture with its menu, name, roles, meetings, where the voice
// comes from and how far it is collected; listen, expand (person cards), the person sheet and
// "Забыть". What is open lives in the screen's state, keyed by the card's id.
Item {
    id: row

    required property var library
    required property var card
    readonly property string key: "voicesScreen.card." + card.id
    readonly property bool isPerson: card.person !== ""
    readonly property bool faceWanted: library.faceFor === card.id
    readonly property bool rolesWanted: library.rolesFor === card.id
    onFaceWantedChanged: faceWanted ? facePopup.open() : facePopup.close()
    onRolesWantedChanged: rolesWanted ? rolesPopup.open() : rolesPopup.close()
    // A card made again while its menu or sheet is meant open opens it again.
    Component.onCompleted: {
        if (faceWanted)
            facePopup.open();
        if (rolesWanted)
            rolesPopup.open();
    }
    readonly property alias faceOpen: facePopup.opened
    readonly property alias faceMenu: facePopup.contentItem
    readonly property alias rolesOpen: rolesPopup.opened

    objectName: key + ".row"
    width: parent ? parent.width : 0
    implicitHeight: layout.implicitHeight + 28

    // A tap beside the buttons opens a person's samples.
    MouseArea {
        objectName: row.key + ".tap"
        anchors.fill: parent
        onClicked: if (row.isPerson)
            row.library.toggleOpened(row.card.id)
    }

    RowLayout {
        id: layout
        x: 28
        y: 14
        width: row.width - 56
        spacing: 14

        ProtoButton {
            id: avatarButton
            objectName: row.key + ".avatar"
            pressScale: 1
            implicitWidth: 34
            implicitHeight: 34
            SpeakerAvatar {
                name: row.card.name
                person: row.card.person
                size: 34
            }
            Tip {
                text: "Картинка человека"
            }
            onClicked: row.library.toggleFace(row.card.id)
            Popup {
                id: facePopup
                objectName: row.key + ".facePopup"
                y: -height - 4
                padding: 0
                margins: 8
                closePolicy: Popup.CloseOnPressOutsideParent | Popup.CloseOnEscape
                onClosed: if (row.library.faceFor === row.card.id)
                    row.library.closeFace()
                background: Item {}
                contentItem: FaceMenu {
                    name: row.card.name
                    hasPicture: facePopup.visible && row.library.hasPicture(row.card.id)
                    onChoose: choice => row.library.faceChosen(row.card.id, choice)
                }
            }
        }
        Column {
            Layout.fillWidth: true
            spacing: 3
            Text {
                text: row.card.name
                textFormat: Text.PlainText
                font: Proto.sans(15, Font.Medium)
                color: Proto.ink
            }
            Text {
                visible: text !== ""
                text: row.card.roles
                textFormat: Text.PlainText
                font: Proto.sans(12, Font.Medium)
                color: Proto.ink2
            }
            Text {
                visible: text !== ""
                text: row.card.meetings
                font: Proto.sans(12)
                color: Proto.ink3
            }
            Text {
                text: row.card.source
                textFormat: Text.PlainText
                font: Proto.sans(12)
                color: Proto.ink3
            }
            Text {
                objectName: row.key + ".readiness"
                visible: text !== ""
                text: row.card.readiness
                font: Proto.sans(12)
                color: row.card.ready ? Proto.trim : Proto.ink3
            }
        }
        Item {
            Layout.minimumWidth: 12
            implicitWidth: 12
        }
        IconButton {
            objectName: row.key + ".listen"
            visible: row.card.listen !== ""
            name: row.card.listen === "clip" && row.library.clipPlaying === row.card.clip ? "pause.fill" : "play.fill"
            hint: "Послушать голос"
            onClicked: row.library.listenCard(row.card.id)
        }
        ProtoButton {
            objectName: row.key + ".expand"
            visible: row.isPerson
            pressScale: 0.97
            implicitWidth: 22
            implicitHeight: 22
            Item {
                implicitWidth: 22
                implicitHeight: 22
                SymbolImage {
                    anchors.centerIn: parent
                    name: row.library.opened === row.card.id ? "chevron.up" : "chevron.down"
                    pointSize: 9
                    weight: Font.DemiBold
                    color: Proto.ink3
                }
            }
            Tip {
                text: "Что попало в этот голос"
            }
            onClicked: row.library.toggleOpened(row.card.id)
        }
        ProtoButton {
            id: rolesButton
            objectName: row.key + ".roles"
            pressScale: 1
            implicitWidth: rolesText.implicitWidth
            implicitHeight: 24
            Text {
                id: rolesText
                anchors.verticalCenter: parent.verticalCenter
                text: "Имя и должность"
                font: Proto.sans(12, Font.Medium)
                color: Proto.ink2
            }
            onClicked: row.library.toggleRoles(row.card.id)
            Popup {
                id: rolesPopup
                objectName: row.key + ".rolesPopup"
                y: -height - 4
                x: rolesButton.width - width
                padding: 0
                margins: 8
                closePolicy: Popup.CloseOnPressOutsideParent | Popup.CloseOnEscape
                onClosed: if (row.library.rolesFor === row.card.id)
                    row.library.closeRoles()
                background: Item {}
                contentItem: Loader {
                    active: rolesPopup.visible
                    sourceComponent: PersonSheetPanel {
                        Component.onCompleted: {
                            row.library.openSheet(sheet, row.card.id);
                            focusFirst();
                        }
                        onDone: row.library.closeRoles()
                    }
                }
            }
        }
        SettingButton {
            objectName: row.key + ".forget"
            title: "Забыть"
            kind: "danger"
            onClicked: row.library.forget(row.card.id)
        }
    }
}
