import QtQuick
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The home page's offer for recordings left on disk without a transcript: process them, move them
// to the Trash, or not now. Nothing shows while there is nothing, or after "Не сейчас".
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
                title: "Убрать"
                kind: "danger"
                onClicked: UnfinishedSessions.trashAll()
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
}
