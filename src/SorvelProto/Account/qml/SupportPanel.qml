import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The support popover's content: what is left of the AI volume, the problem report and the four
// ways to reach the service. Every action closes the popover.
Rectangle {
    id: panel

    objectName: "supportPanel"

    // Emitted for the presenter to close the popover.
    signal close

    width: 288
    implicitHeight: column.implicitHeight
    radius: 14
    color: Proto.nav
    border.width: 1
    border.color: Qt.alpha(Proto.ink, 0.16)

    Column {
        id: column
        width: parent.width

        Item {
            width: 1
            height: 14
        }
        Column {
            x: 16
            width: parent.width - 32
            spacing: 10

            PlanBar {
                objectName: "supportPanel.session"
                width: parent.width
                title: "СЕССИЯ"
                remaining: UsageViews.sessionLeft
                note: UsageViews.sessionNote
            }
            PlanBar {
                objectName: "supportPanel.week"
                width: parent.width
                title: "НЕДЕЛЯ"
                remaining: UsageViews.weekLeft
                note: UsageViews.weekNote
            }
        }
        Item {
            width: 1
            height: 12
        }
        Hair {
            color: Proto.hair
        }
        ProtoButton {
            objectName: "supportPanel.report"
            width: parent.width
            height: 40
            pressScale: 0.97
            Accessible.name: "Сообщить о проблеме"
            onClicked: {
                panel.close();
                AccountActions.reportProblem();
            }

            Item {
                width: panel.width
                height: 40
                Row {
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 10
                    Item {
                        width: 18
                        height: report.implicitHeight
                        SymbolImage {
                            id: report
                            anchors.centerIn: parent
                            name: "exclamationmark.bubble"
                            pointSize: 12
                            color: Proto.trim
                        }
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Сообщить о проблеме"
                        font: Proto.sans(13, Font.Medium)
                        color: Proto.ink
                    }
                }
            }
        }
        Hair {
            color: Qt.alpha(Proto.hair, 0.5 * Proto.hair.a)
        }
        Text {
            x: 16
            topPadding: 12
            bottomPadding: 8
            text: "СВЯЗАТЬСЯ"
            font: SorvelDesign.tracked(Proto.sans(10, Font.DemiBold), 1.8)
            color: Proto.ink3
        }
        Repeater {
            model: AccountActions.contacts

            ProtoButton {
                required property var modelData
                required property int index

                objectName: "supportPanel.contact." + index
                width: panel.width
                height: 32
                pressScale: 0.97
                Accessible.name: modelData.title
                onClicked: {
                    AccountActions.openContact(index);
                    panel.close();
                }

                Item {
                    width: panel.width
                    height: 32
                    Row {
                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 10
                        Item {
                            width: 14
                            height: icon.implicitHeight
                            anchors.verticalCenter: parent.verticalCenter
                            SymbolImage {
                                id: icon
                                anchors.centerIn: parent
                                name: modelData.icon
                                pointSize: 11
                                weight: Font.Light
                                color: Proto.ink2
                            }
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData.title
                            font: Proto.sans(13)
                            color: Proto.ink2
                        }
                    }
                    SymbolImage {
                        anchors.right: parent.right
                        anchors.rightMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        name: "arrow.up.right"
                        pointSize: 9
                        weight: Font.DemiBold
                        color: Proto.ink3
                    }
                }
            }
        }
        Item {
            width: 1
            height: 10
        }
    }
}
