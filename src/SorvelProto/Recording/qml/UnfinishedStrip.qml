import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The home page's offer for recordings left on disk without a transcript: process them, move them
// to the Trash (asked first when there is more than one; not offered while the library is
// damaged), or not now. Nothing shows while there is nothing, or after "Не сейчас".
Rectangle {
    id: strip

    objectName: "unfinishedStrip"
    readonly property bool shown: UnfinishedSessions.count > 0 && !UnfinishedSessions.dismissed
    // One row from 660 points inside the margins (more when the content is wider).
    readonly property bool wide: width - 56 >= Math.max(660, label.implicitWidth + 12 + buttons.implicitWidth + 10)

    visible: shown
    width: parent ? parent.width : 0
    implicitHeight: shown ? grid.implicitHeight + 24 : 0
    height: implicitHeight
    color: Proto.read

    GridLayout {
        id: grid

        x: 28
        y: 12
        width: strip.width - 56
        columns: strip.wide ? 2 : 1
        rowSpacing: 10
        columnSpacing: 10

        RowLayout {
            id: label

            Layout.fillWidth: true
            spacing: 10

            SymbolImage {
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 2
                name: "clock.arrow.circlepath"
                pointSize: 12
                weight: Font.Light
                color: Proto.ink2
            }
            Column {
                Layout.fillWidth: true
                spacing: 3

                Text {
                    objectName: "unfinishedStrip.title"
                    text: UnfinishedSessions.headline
                    font: Proto.sans(13, Font.Medium)
                    color: Proto.ink2
                }
                Text {
                    objectName: "unfinishedStrip.detail"
                    width: parent.width
                    text: "Аудио сохранено на диске · " + UnfinishedSessions.weight
                    font: Proto.sans(11.5)
                    color: Proto.ink2
                    wrapMode: Text.Wrap
                }
            }
        }
        Row {
            id: buttons

            Layout.alignment: strip.wide ? (Qt.AlignRight | Qt.AlignVCenter) : Qt.AlignLeft
            spacing: 10

            SettingButton {
                objectName: "unfinishedStrip.process"
                title: "Разобрать"
                kind: "strong"
                onClicked: UnfinishedSessions.process()
            }
            SettingButton {
                objectName: "unfinishedStrip.trash"
                visible: UnfinishedSessions.canTrash
                title: "Убрать"
                kind: "danger"
                onClicked: UnfinishedSessions.asksBeforeTrash ? confirm.open() : UnfinishedSessions.trashAll()
            }
            SettingButton {
                objectName: "unfinishedStrip.later"
                title: "Не сейчас"
                kind: "quiet"
                onClicked: {
                    UnfinishedSessions.dismissed = true;
                    AppState.tapSound("tap_click");
                }
            }
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Qt.alpha(Proto.hair, 0.5)
    }

    // The question before several recordings go to the Trash.
    Popup {
        id: confirm

        objectName: "unfinishedStrip.confirm"
        parent: Overlay.overlay
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        padding: 0
        modal: true
        closePolicy: Popup.CloseOnEscape
        Component.onCompleted: ModalPopups.join(this)
        background: Rectangle {
            color: Qt.rgba(0, 0, 0, 0.55)
            TapHandler {
                onTapped: confirm.close()
            }
        }
        contentItem: Item {
            Rectangle {
                anchors.centerIn: parent
                width: 440
                height: confirmColumn.implicitHeight + 40
                radius: 12
                color: Proto.nav
                border.width: 1
                border.color: Qt.alpha(Proto.ink, 0.16)

                // Clicks on the card stay on it.
                TapHandler {}
                Column {
                    id: confirmColumn
                    x: 20
                    y: 20
                    width: parent.width - 40
                    spacing: 12

                    Text {
                        objectName: "unfinishedStrip.confirm.question"
                        width: parent.width
                        text: UnfinishedSessions.trashQuestion
                        font: Proto.sans(17, Font.Medium)
                        color: Proto.ink
                        wrapMode: Text.Wrap
                    }
                    Text {
                        objectName: "unfinishedStrip.confirm.consequence"
                        width: parent.width
                        text: UnfinishedSessions.trashConsequence
                        font: Proto.sans(12)
                        color: Proto.ink2
                        wrapMode: Text.Wrap
                    }
                    Row {
                        spacing: 8
                        SettingButton {
                            objectName: "unfinishedStrip.confirm.trash"
                            title: "Убрать в Корзину"
                            kind: "danger"
                            onClicked: {
                                confirm.close();
                                UnfinishedSessions.trashAll();
                            }
                        }
                        SettingButton {
                            objectName: "unfinishedStrip.confirm.cancel"
                            title: "Отмена"
                            kind: "quiet"
                            onClicked: confirm.close()
                        }
                    }
                }
            }
        }
    }
}
