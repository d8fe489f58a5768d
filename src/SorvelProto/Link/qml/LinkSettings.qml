import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The phone-link block of the settings: the switch with the state line, the pairing code with its
// renewal, the last delivery, and how the link works.
Column {
    id: block

    // The link service; the shared one unless a test gives its own.
    property alias link: model.link
    readonly property alias model: model

    width: parent ? parent.width : implicitWidth
    spacing: 0

    LinkSettingsState {
        id: model
        link: Link
    }

    Component.onCompleted: model.show()

    SettingGroup {
        title: "Телефон"
    }
    SettingRow {
        objectName: "linkSwitchRow"
        title: "Принимать записи с телефона"
        detail: model.stateLine

        ProtoSwitch {
            objectName: "linkSwitch"
            checked: model.on
            onToggled: model.on = checked
        }
    }
    SettingRow {
        objectName: "linkCodeRow"
        visible: model.showsCode
        title: "Код пары"
        detail: "Набери его на телефоне один раз. Без кода соединение не встаёт вовсе - иначе любой в этой сети положил бы файл в твою библиотеку."

        Row {
            spacing: 12

            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 3

                // Each digit in a cell of one width: the face's own figures are proportional.
                Repeater {
                    model: block.model.code.split("")

                    Item {
                        required property string modelData
                        width: digitMetrics.advanceWidth("0") + 1
                        height: digit.implicitHeight

                        Text {
                            id: digit
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: parent.modelData
                            font: Proto.sans(20, Font.Medium)
                            color: Proto.ink
                        }
                    }
                }
                FontMetrics {
                    id: digitMetrics
                    font: Proto.sans(20, Font.Medium)
                }
            }
            SettingButton {
                objectName: "linkNewCode"
                anchors.verticalCenter: parent.verticalCenter
                title: "Сменить"
                kind: "quiet"
                onClicked: model.newCode()
            }
        }
    }
    SettingRow {
        objectName: "linkLastRow"
        visible: model.showsLast
        title: "Последняя запись"
        detail: model.last
    }
    SettingGroup {
        title: "Как это устроено"
    }
    SettingRow {
        title: "Ни облака, ни нашего сервера"
        detail: "Телефон отдаёт записи этому компьютеру напрямую, по домашней сети: запись идёт из одного твоего устройства в другое. Час записи улетает за секунды и не занимает ничью квоту."
    }
    SettingRow {
        title: "Если телефон не видит компьютер"
        detail: "Брандмауэр этого компьютера должен пропускать поиск в сети (UDP, порт 5353) и входящие соединения Sorvel по TCP."
    }
}
