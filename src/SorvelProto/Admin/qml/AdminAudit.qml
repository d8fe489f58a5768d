import QtQuick
import Sorvel.Proto
import Sorvel.Proto.Design

// What was changed, newest as the server orders it; every text is the server's, shown plain.
Column {
    id: screen

    objectName: "adminAudit"
    width: parent ? parent.width : implicitWidth

    SettingGroup {
        title: "Что меняли"
    }
    AdminEmpty {
        visible: AdminState.auditRows.length === 0
    }
    Repeater {
        model: AdminState.auditRows

        Item {
            objectName: "adminAudit.row." + modelData.id
            width: screen.width
            height: entry.implicitHeight + 26

            Row {
                id: entry
                x: 28
                y: 13
                width: parent.width - 56
                spacing: 14

                Text {
                    width: 96
                    text: modelData.when
                    textFormat: Text.PlainText
                    font: Proto.sans(12, Font.Medium)
                    color: Proto.ink3
                }
                Column {
                    width: entry.width - 96 - 14 - 14 - actor.width
                    spacing: 3

                    Text {
                        objectName: "adminAudit.action"
                        width: parent.width
                        text: modelData.action
                        textFormat: Text.PlainText
                        font: Proto.sans(14, Font.Medium)
                        color: Proto.ink
                        elide: Text.ElideRight
                    }
                    Text {
                        width: parent.width
                        text: modelData.object
                        textFormat: Text.PlainText
                        font: Proto.sans(12)
                        color: Proto.ink3
                        elide: Text.ElideRight
                    }
                }
                Text {
                    id: actor
                    width: Math.min(implicitWidth, entry.width / 3)
                    text: modelData.actor
                    textFormat: Text.PlainText
                    font: Proto.sans(12)
                    color: Proto.ink3
                    elide: Text.ElideRight
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Qt.alpha(Proto.hair, 0.4 * Proto.hair.a)
            }
        }
    }
}
