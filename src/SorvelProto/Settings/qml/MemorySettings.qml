import QtQuick
import Sorvel.Proto.Design

// The account's memory and public links; until the memory comes, one plain line says so.
Column {
    objectName: "settingsPage.memory"
    width: parent ? parent.width : 820

    SettingGroup {
        title: "В памяти"
    }
    Item {
        width: parent.width
        height: status.height + 30

        SettingStatus {
            id: status
            objectName: "memory.unavailable"
            x: 28
            y: 15
            text: "Память пока недоступна"
            tone: "neutral"
        }
    }
}
