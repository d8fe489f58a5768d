import QtQuick
import QtQuick.Controls.Basic
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The choice of the application whose sound the next recording takes, with or without the
// microphone: a grid of the applications the recording setup lists, refreshed each time it shows.
Item {
    id: picker

    objectName: "appPicker"

    signal pick
    signal close

    focus: true

    Component.onCompleted: {
        ModalPopups.join(this);
        RecordingSetup.reload();
        forceActiveFocus();
    }
    Keys.onEscapePressed: picker.close()

    readonly property string notice: RecordingSetup.listFailure !== "" ? RecordingSetup.listFailure
                                     : RecordingSetup.apps.length > 0 ? ""
                                     : RecordingSetup.loading ? "Смотрю, что запущено"
                                     : "Сейчас ни одно приложение не держит звук"

    Rectangle {
        objectName: "appPicker.backdrop"
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.55)

        MouseArea {
            anchors.fill: parent
            onClicked: picker.close()
        }
    }

    Rectangle {
        id: card

        objectName: "appPicker.card"
        anchors.centerIn: parent
        width: 720
        height: column.implicitHeight
        radius: 16
        color: Proto.nav
        border.width: 1
        border.color: Qt.alpha(Proto.ink, 0.16)

        // Clicks on the card stay on the card.
        MouseArea {
            anchors.fill: parent
        }

        Column {
            id: column
            width: parent.width

            Item {
                width: parent.width
                height: head.implicitHeight + 32

                Column {
                    id: head
                    x: 20
                    y: 16
                    spacing: 4

                    Text {
                        text: "Что записать"
                        font: Proto.sans(22, Font.Medium)
                        color: Proto.ink
                    }
                    Text {
                        text: "ПРИЛОЖЕНИЯ, КОТОРЫЕ РАБОТАЮТ СО ЗВУКОМ"
                        font: SorvelDesign.tracked(Proto.sans(10, Font.DemiBold), 1.4)
                        color: Proto.ink3
                    }
                }
                Row {
                    anchors.right: parent.right
                    anchors.rightMargin: 20
                    y: 18
                    spacing: 9

                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Плюс микрофон"
                        font: Proto.sans(12, Font.Medium)
                        color: Proto.ink2
                    }
                    ProtoSwitch {
                        objectName: "appPicker.plusMic"
                        checked: RecordingSetup.plusMic
                        onToggled: RecordingSetup.plusMic = checked
                    }
                }
            }
            Rectangle {
                width: parent.width
                height: 1
                color: Qt.alpha(Proto.hair, 0.6)
            }
            Text {
                objectName: "appPicker.notice"
                visible: picker.notice !== ""
                width: parent.width
                leftPadding: 20
                rightPadding: 20
                topPadding: 14
                bottomPadding: 14
                text: picker.notice
                font: Proto.sans(12)
                color: Proto.ink3
                wrapMode: Text.Wrap
            }
            GridView {
                id: grid

                objectName: "appPicker.grid"
                width: parent.width
                height: Math.min(contentHeight, 620)
                cellWidth: width / 4
                cellHeight: 118
                clip: true
                interactive: contentHeight > height
                boundsBehavior: Flickable.StopAtBounds
                model: RecordingSetup.apps

                delegate: ProtoButton {
                    id: cell

                    required property var modelData
                    required property int index

                    objectName: "appPicker.cell." + index
                    width: grid.cellWidth
                    height: grid.cellHeight
                    pressScale: 0.97
                    Accessible.name: modelData.name
                    onClicked: {
                        RecordingSetup.pick(modelData.id);
                        picker.pick();
                    }

                    background: Rectangle {
                        color: cell.hovered ? Qt.alpha(Proto.ink, 0.10) : "transparent"

                        Rectangle {
                            anchors.right: parent.right
                            width: 1
                            height: parent.height
                            color: Qt.alpha(Proto.hair, 0.4)
                        }
                        Rectangle {
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: 1
                            color: Qt.alpha(Proto.hair, 0.4)
                        }
                    }
                    Column {
                        anchors.centerIn: parent
                        width: cell.width - 16
                        spacing: 11

                        Item {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 46
                            height: 46
                            opacity: cell.hovered ? 1 : 0.86

                            Image {
                                anchors.fill: parent
                                visible: cell.modelData.icon !== ""
                                source: cell.modelData.icon
                                sourceSize: Qt.size(92, 92)
                                fillMode: Image.PreserveAspectFit
                                smooth: true
                                mipmap: true
                                asynchronous: false
                            }
                            SorvelIcon {
                                anchors.centerIn: parent
                                visible: cell.modelData.icon === ""
                                name: "app.dashed"
                                size: 32
                                strokeWidth: 1
                                color: Proto.ink3
                            }
                        }
                        Text {
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: cell.modelData.name
                            font: Proto.sans(13, Font.Medium)
                            color: Proto.ink
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                    }
                }
            }
            Rectangle {
                width: parent.width
                height: 1
                color: Qt.alpha(Proto.hair, 0.6)
            }
            Item {
                width: parent.width
                height: 54

                Text {
                    objectName: "appPicker.unfiltered"
                    anchors.left: parent.left
                    anchors.leftMargin: 20
                    anchors.verticalCenter: parent.verticalCenter
                    visible: RecordingSetup.unfiltered
                    text: "Не удалось узнать, кто держит звук - показываю всё запущенное"
                    font: Proto.sans(11)
                    color: Proto.ink3
                }
                Row {
                    anchors.right: parent.right
                    anchors.rightMargin: 20
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 10

                    Text {
                        objectName: "appPicker.blocked"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !RecordingSetup.screenAccess
                        text: "Система не даёт доступ к звуку приложений"
                        font: Proto.sans(11)
                        color: Proto.trim
                    }
                    CapsButton {
                        objectName: "appPicker.cancel"
                        title: "Отмена"
                        kind: "quiet"
                        onClicked: picker.close()
                    }
                }
            }
        }
    }
}
