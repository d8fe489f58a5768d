import QtQuick
import Sorvel.Proto.Design

// A section whose settings come with their own feature: one plain line says so.
Item {
    width: parent ? parent.width : 820
    height: status.height + 56

    SettingStatus {
        id: status
        objectName: parent.objectName !== "" ? parent.objectName + ".status" : ""
        x: 28
        y: 28
        text: "Пока недоступно"
        tone: "neutral"
    }
}
