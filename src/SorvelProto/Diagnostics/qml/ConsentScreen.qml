import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design
import Sorvel.Proto.Journal

// The full-window screen that asks, at the first start, for the consent to send the action
// journal. "Начать" works only once the box is ticked; "Не согласен" says in the window that the
// application closes without it, and closes it on "Закрыть SORVEL".
Rectangle {
    id: screen

    // Whether the agreement box is ticked; unticked every time the screen is made.
    property bool agreed: false

    readonly property var sent: ["запуски приложения и версия сборки", "сколько секунд длилась запись",
        "чем кончилась расшифровка", "отказы, ошибки и падения", "номер этого компьютера - число, не имя"]
    readonly property var never: ["звук записей", "расшифровки и заметки", "названия встреч и файлов",
        "переписка с памятью", "почта, пароли, имена людей"]

    color: Proto.read

    // Nothing under the screen is reachable while it is shown.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: wheel => wheel.accepted = true
    }

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, content.height + 72)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: content
            anchors.horizontalCenter: parent.horizontalCenter
            y: Math.max(36, (parent.height - height) / 2)
            spacing: 0

            SorvelLogo {
                anchors.horizontalCenter: parent.horizontalCenter
                size: 46
                color: Proto.ink
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                topPadding: 30
                text: "ЖУРНАЛ ДЕЙСТВИЙ"
                font: SorvelDesign.tracked(Proto.sans(9, Font.DemiBold), 1.8)
                color: Proto.trim
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                topPadding: 12
                text: "Прежде чем начать"
                font: Proto.sans(36, Font.Medium)
                color: Proto.ink
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 520
                topPadding: 14
                text: "SORVEL ведёт журнал того, что в нём делают, и отправляет его нам. По журналу видно, что сломалось и чем пользуются, - без него мы чиним вслепую. Уходят действия и числа, содержимое остаётся на этом компьютере."
                font: Proto.sans(14)
                color: Proto.ink2
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                lineHeightMode: Text.FixedHeight
                lineHeight: bodyMetrics.height + 4

                FontMetrics {
                    id: bodyMetrics
                    font: Proto.sans(14)
                }
            }
            Item {
                width: 1
                height: 32
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 44

                ConsentColumn {
                    heading: "Уходит"
                    symbol: "checkmark"
                    tint: Proto.ink2
                    lines: screen.sent
                }
                ConsentColumn {
                    heading: "Не уходит никогда"
                    symbol: "xmark"
                    tint: Proto.trim
                    lines: screen.never
                }
            }
            Item {
                width: 1
                height: 34
            }
            ProtoButton {
                id: agreement
                objectName: "agreement"
                anchors.horizontalCenter: parent.horizontalCenter
                pressScale: 0.97
                Accessible.role: Accessible.CheckBox
                Accessible.checked: screen.agreed
                Accessible.name: agreementText.text
                onClicked: {
                    screen.agreed = !screen.agreed
                    ConsentState.toggledAgreement()
                }

                Row {
                    spacing: 10

                    SymbolImage {
                        anchors.verticalCenter: parent.verticalCenter
                        name: screen.agreed ? "checkmark.square.fill" : "square"
                        color: screen.agreed ? Proto.trim : Proto.ink3
                        pointSize: 15
                        weight: Font.Medium
                    }
                    Text {
                        id: agreementText
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Согласен, что приложение отправляет журнал действий"
                        font: Proto.sans(14)
                        color: Proto.ink
                    }
                }
            }
            Item {
                width: 1
                height: 24
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 12

                ProtoButton {
                    id: start
                    objectName: "start"
                    anchors.verticalCenter: parent.verticalCenter
                    enabled: screen.agreed
                    pressScale: 0.97
                    Accessible.name: "Начать"
                    onClicked: ConsentState.begin()

                    Rectangle {
                        implicitWidth: 200
                        implicitHeight: 48
                        radius: 7
                        color: screen.agreed ? Proto.trim : Qt.alpha(Proto.trim, 0.35)

                        Text {
                            anchors.centerIn: parent
                            text: "Начать"
                            font: Proto.sans(14, Font.DemiBold)
                            color: "white"
                        }
                    }
                }
                ProtoButton {
                    id: decline
                    objectName: "decline"
                    anchors.verticalCenter: parent.verticalCenter
                    pressScale: 0.97
                    Accessible.name: "Не согласен"
                    onClicked: ConsentState.askDecline()

                    Rectangle {
                        implicitWidth: 150
                        implicitHeight: 48
                        radius: 7
                        color: Qt.alpha(Proto.ink, 0.08)
                        border.width: 1
                        border.color: Proto.hair

                        Text {
                            anchors.centerIn: parent
                            text: "Не согласен"
                            font: Proto.sans(14, Font.Medium)
                            color: Proto.ink
                        }
                    }
                }
            }
            Item {
                width: 1
                height: 20
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 18

                ConsentLink {
                    objectName: "showJournal"
                    title: "Показать журнал"
                    onClicked: ConsentState.revealJournal()
                }
                ConsentLink {
                    objectName: "privacyPolicy"
                    title: "Политика конфиденциальности"
                    onClicked: ConsentState.openPrivacyPolicy()
                }
            }
        }
    }

    // What "Не согласен" means, said before the window goes.
    Rectangle {
        objectName: "consent.declining"
        anchors.fill: parent
        visible: ConsentState.declining
        color: Qt.alpha(Proto.read, 0.86)

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
        }
        Rectangle {
            anchors.centerIn: parent
            width: 460
            height: card.implicitHeight + 56
            radius: 14
            color: Proto.nav
            border.width: 1
            border.color: Qt.alpha(Proto.ink, 0.16)

            Column {
                id: card
                x: 28
                y: 28
                width: parent.width - 56
                spacing: 0

                Text {
                    objectName: "consent.declining.title"
                    width: parent.width
                    text: "SORVEL закроется"
                    font: Proto.sans(22, Font.Medium)
                    color: Proto.ink
                }
                Item {
                    width: 1
                    height: 10
                }
                Text {
                    objectName: "consent.declining.text"
                    width: parent.width
                    text: "Без согласия на журнал действий приложение не работает. Ничего не сохранено: при следующем запуске этот экран покажется снова."
                    wrapMode: Text.Wrap
                    font: Proto.sans(14)
                    lineHeight: 1.2
                    color: Proto.ink2
                }
                Item {
                    width: 1
                    height: 24
                }
                Row {
                    spacing: 12

                    ProtoButton {
                        objectName: "consent.close"
                        pressScale: 0.97
                        Accessible.name: "Закрыть SORVEL"
                        onClicked: ConsentState.decline()

                        Rectangle {
                            implicitWidth: closeTitle.implicitWidth + 40
                            implicitHeight: 44
                            radius: 7
                            color: Proto.trim

                            Text {
                                id: closeTitle
                                anchors.centerIn: parent
                                text: "Закрыть SORVEL"
                                font: Proto.sans(14, Font.DemiBold)
                                color: "white"
                            }
                        }
                    }
                    ProtoButton {
                        objectName: "consent.back"
                        pressScale: 0.97
                        Accessible.name: "Вернуться"
                        onClicked: ConsentState.cancelDecline()

                        Rectangle {
                            implicitWidth: backTitle.implicitWidth + 40
                            implicitHeight: 44
                            radius: 7
                            color: Qt.alpha(Proto.ink, 0.08)
                            border.width: 1
                            border.color: Proto.hair

                            Text {
                                id: backTitle
                                anchors.centerIn: parent
                                text: "Вернуться"
                                font: Proto.sans(14, Font.Medium)
                                color: Proto.ink
                            }
                        }
                    }
                }
            }
        }
    }
}
