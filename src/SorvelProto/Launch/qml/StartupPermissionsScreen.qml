import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Sorvel.Proto
import Sorvel.Proto.Design

// The start-up permissions in place of the window's content: each one's reason and state, what
// stands in the way when asked, a fresh look and the way on. StartupPermissions decides.
Rectangle {
    id: screen

    objectName: "permissionsScreen"
    color: Proto.read

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 72
        clip: true
        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AlwaysOn
        }

        ColumnLayout {
            id: column
            x: Math.max(36, (screen.width - width) / 2)
            y: 36
            width: Math.min(760, screen.width - 72)
            spacing: 16

            Text {
                text: "Разрешения для SORVEL"
                font: Proto.sans(28, Font.Medium)
                color: Proto.ink
            }
            Text {
                Layout.fillWidth: true
                text: "Система попросит доступ к функциям приложения. Для диктовки с автоматической вставкой нужны микрофон и управление клавиатурой. Переключатели в настройках нужно включить самостоятельно."
                font: Proto.sans(13)
                color: Proto.ink2
                wrapMode: Text.Wrap
            }
            // Five rows that stay: only their texts follow the model, so a row is never rebuilt
            // while the layout places it.
            Repeater {
                model: 5

                ColumnLayout {
                    id: row
                    required property int index
                    readonly property var modelData: StartupPermissions.rows[index]
                    objectName: "permissions.row." + modelData.identifier
                    Layout.fillWidth: true
                    spacing: 0

                    RowLayout {
                        Layout.fillWidth: true
                        Layout.topMargin: 10
                        Layout.bottomMargin: 10
                        spacing: 18

                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 4
                            Text {
                                text: row.modelData.name
                                font: Proto.sans(14, Font.Medium)
                                color: Proto.ink
                            }
                            Text {
                                Layout.fillWidth: true
                                text: row.modelData.reason
                                font: Proto.sans(12)
                                color: Proto.ink2
                                wrapMode: Text.Wrap
                            }
                        }
                        ColumnLayout {
                            Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                            Layout.leftMargin: 10
                            spacing: 7
                            Text {
                                objectName: "permissions.status." + row.modelData.identifier
                                Layout.alignment: Qt.AlignRight
                                text: row.modelData.status
                                font: Proto.sans(12)
                                color: Proto.ink
                            }
                            Button {
                                objectName: "permissions.settings." + row.modelData.identifier
                                Layout.alignment: Qt.AlignRight
                                visible: row.modelData.offersSettings
                                enabled: !StartupPermissions.isRequesting
                                text: "Открыть настройки"
                                Accessible.name: row.modelData.name + ": открыть настройки"
                                onClicked: StartupPermissions.openSettings(row.modelData.identifier)
                            }
                        }
                    }
                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: 1
                        color: Proto.hair
                    }
                }
            }
            Text {
                objectName: "permissions.notice"
                Layout.fillWidth: true
                visible: text !== ""
                text: StartupPermissions.notice
                font: Proto.sans(12, Font.Medium)
                color: Proto.ink
                wrapMode: Text.Wrap
            }
            Text {
                Layout.fillWidth: true
                text: "В настройках выбери именно SORVEL. Если пропустить доступ, соответствующая функция будет недоступна."
                font: Proto.sans(12)
                color: Proto.ink2
                wrapMode: Text.Wrap
            }
            RowLayout {
                Layout.fillWidth: true
                Button {
                    objectName: "permissions.refresh"
                    text: "Проверить разрешения"
                    onClicked: StartupPermissions.refresh()
                }
                Item {
                    Layout.fillWidth: true
                }
                Button {
                    objectName: "permissions.continue"
                    text: StartupPermissions.allAuthorized ? "Продолжить" : "Продолжить пока без доступа"
                    enabled: !StartupPermissions.isRequesting
                    onClicked: StartupPermissions.dismiss()
                }
            }
        }
    }
}
