import QtQuick
import Sorvel.Proto
import Sorvel.Proto.Design

// The overview: the queue's health, the people and the setup counts, or the phase block while
// there is no overview.
Column {
    id: screen

    objectName: "adminOverview"
    width: parent ? parent.width : implicitWidth

    AdminEmpty {
        visible: !AdminState.hasOverview
    }
    Repeater {
        model: AdminState.overviewRows

        Column {
            id: entry

            readonly property var row: modelData
            readonly property bool hasValue: row.kind === "number" || row.kind === "text"

            width: screen.width

            SettingGroup {
                visible: entry.row.kind === "group"
                title: entry.row.title
            }
            SettingRow {
                objectName: "adminOverview." + entry.row.title
                visible: entry.row.kind !== "group"
                title: entry.row.title
                detail: entry.row.detail || ""

                Item {
                    implicitWidth: entry.row.kind === "status" ? status.implicitWidth : entry.hasValue ? value.implicitWidth : 0
                    implicitHeight: entry.row.kind === "status" ? status.implicitHeight : entry.hasValue ? value.implicitHeight : 0
                    width: implicitWidth
                    height: implicitHeight

                    SettingStatus {
                        id: status
                        objectName: "adminOverview." + entry.row.title + ".status"
                        visible: entry.row.kind === "status"
                        text: entry.row.text || ""
                        tone: entry.row.tone || "neutral"
                    }
                    Text {
                        id: value
                        objectName: "adminOverview." + entry.row.title + ".value"
                        visible: entry.hasValue
                        text: entry.row.value || ""
                        // The provider's name is the server's.
                        textFormat: Text.PlainText
                        font: Proto.sans(15, Font.Medium)
                        color: Proto.ink
                    }
                }
            }
        }
    }
}
