import QtQuick
import Sorvel.Proto.Design

// A section whose settings come with their own feature: each group says so plainly.
Column {
    id: page

    property var groups: []

    width: parent ? parent.width : 820

    Repeater {
        model: page.groups

        Column {
            width: page.width

            SettingGroup {
                title: modelData
            }
            Item {
                width: parent.width
                height: status.height + 30

                SettingStatus {
                    id: status
                    x: 28
                    y: 15
                    text: "Пока недоступно"
                    tone: "neutral"
                }
            }
        }
    }
}
