import QtQuick
import QtQuick.Controls.Basic
import Sorvel.Proto
import Sorvel.Proto.Design

// The connections page of the settings: what outside assistants can do with the memory, the
// assistants found on this computer with one-click connect and disconnect, and the account's
// connections as the server lists them. Everything shown and done is Connections'.
Column {
    id: page

    objectName: "settingsPage.connections"
    width: parent ? parent.width : 820

    // Asked once each time the page comes on screen; the store ignores it while a load runs.
    Component.onCompleted: ConnectionsStore.load()
    onVisibleChanged: if (visible) ConnectionsStore.load()

    Item {
        id: intro
        width: parent.width
        height: introText.implicitHeight + 36

        Text {
            id: introText
            objectName: "connections.intro"
            x: 28
            y: 18
            width: parent.width - 56
            text: "Твоя память SORVEL может отвечать не только здесь. Подключи привычного помощника одной кнопкой, и он будет находить твои записи, факты и заметки. Помощник только ищет и читает, и только то, что найдёт по своим запросам."
            font: Proto.sans(13)
            lineHeightMode: Text.FixedHeight
            lineHeight: font.pixelSize + 4
            color: Proto.ink2
            wrapMode: Text.Wrap
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Qt.alpha(Proto.hair, 0.5 * Proto.hair.a)
        }
    }

    // Signed out or local-only.
    Column {
        objectName: "connections.signedOut"
        width: parent.width
        visible: !ConnectionsStore.signedIn

        SettingGroup {
            title: "Аккаунт"
        }
        SettingRow {
            title: "Подключения живут в аккаунте"
            detail: "Помощник получает доступ к памяти твоего аккаунта SORVEL. Войди - и здесь появятся кнопки подключения и список подключённых."

            SettingButton {
                objectName: "connections.signIn"
                title: "Войти"
                kind: "strong"
                onClicked: ConnectionsStore.signIn()
            }
        }
    }

    Column {
        objectName: "connections.onThisComputer"
        width: parent.width
        visible: ConnectionsStore.signedIn

        SettingGroup {
            title: "На этом компьютере"
        }
        Repeater {
            model: ConnectionsStore.localRows

            SettingRow {
                required property var modelData
                objectName: "connections.assistant." + modelData.raw
                title: modelData.title
                detail: modelData.detail

                Row {
                    spacing: 10

                    Row {
                        visible: modelData.busy
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8

                        BusyIndicator {
                            width: 18
                            height: 18
                            running: parent.visible
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Подключаю…"
                            font: Proto.sans(12, Font.Medium)
                            color: Proto.ink2
                        }
                    }
                    SettingButton {
                        objectName: "connections.assistant." + modelData.raw + ".connect"
                        visible: !modelData.busy && !modelData.connected
                        anchors.verticalCenter: parent.verticalCenter
                        title: "Подключить"
                        kind: "strong"
                        onClicked: ConnectionsStore.connectAssistant(modelData.raw)
                    }
                    SettingStatus {
                        objectName: "connections.assistant." + modelData.raw + ".status"
                        visible: !modelData.busy && modelData.connected
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.statusText
                        tone: modelData.statusTone
                    }
                    SettingButton {
                        objectName: "connections.assistant." + modelData.raw + ".revoke"
                        visible: !modelData.busy && modelData.connected
                        anchors.verticalCenter: parent.verticalCenter
                        title: "Отключить"
                        kind: "danger"
                        onClicked: ConnectionsStore.revokeConnection(modelData.keyID)
                    }
                }
            }
        }
        SettingRow {
            objectName: "connections.noneFound"
            visible: ConnectionsStore.localRows.length === 0
            title: "Claude Code, Codex и Cursor не найдены"
            detail: "Поставь любого из них, и здесь появится кнопка «Подключить». Ключ только на чтение ляжет в его настройки сам."
        }
    }

    Column {
        objectName: "connections.connected"
        width: parent.width
        visible: ConnectionsStore.signedIn

        Item {
            width: parent.width
            height: Math.max(heading.height, refresh.y + refresh.height)

            SettingGroup {
                id: heading
                width: parent.width - refreshRow.width - 28
                title: "Подключено"
            }
            Row {
                id: refreshRow
                anchors.right: parent.right
                anchors.rightMargin: 28
                y: 22
                spacing: 10

                Text {
                    objectName: "connections.checked"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: text !== ""
                    text: ConnectionsStore.checkedLabel
                    font: Proto.sans(11)
                    color: Proto.ink3
                }
                SettingButton {
                    id: refresh
                    objectName: "connections.refresh"
                    title: ConnectionsStore.loading ? "Обновляю…" : "Обновить"
                    kind: "quiet"
                    enabled: !ConnectionsStore.loading
                    onClicked: ConnectionsStore.load()
                }
            }
        }
        SettingRow {
            objectName: "connections.failure"
            visible: ConnectionsStore.content === "failure"
            title: "Сервер не ответил"
            detail: ConnectionsStore.failure

            SettingButton {
                objectName: "connections.retry"
                title: "Повторить"
                kind: "quiet"
                onClicked: ConnectionsStore.load()
            }
        }
        Repeater {
            model: ConnectionsStore.content === "list" ? ConnectionsStore.connectionRows : []

            SettingRow {
                required property var modelData
                required property int index
                objectName: "connections.item." + index
                title: modelData.title
                detail: modelData.detail

                Row {
                    spacing: 10

                    SettingStatus {
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.statusText
                        tone: modelData.statusTone
                    }
                    SettingButton {
                        objectName: "connections.item." + index + ".revoke"
                        anchors.verticalCenter: parent.verticalCenter
                        title: "Отключить"
                        kind: "danger"
                        onClicked: ConnectionsStore.revokeConnection(modelData.id)
                    }
                }
            }
        }
        SettingRow {
            objectName: "connections.empty"
            visible: ConnectionsStore.content === "empty"
            title: "Подключений пока нет"
            detail: "Нажми «Подключить» у помощника выше."
        }
        SettingRow {
            objectName: "connections.asking"
            visible: ConnectionsStore.content === "asking"
            title: "Спрашиваю сервер"
            detail: "Список подключений хранит сервер."

            BusyIndicator {
                width: 18
                height: 18
                running: parent.visible
            }
        }
    }
}
