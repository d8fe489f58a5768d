import QtQuick
import Sorvel.Proto.Design

// The picture menu of a person: from the contacts, from a file, and, with a picture, removing
// it. It only reports the choice ("contacts", "file" or "clear").
Rectangle {
    id: menu

    property string name
    property bool hasPicture: false
    signal choose(string choice)

    objectName: "faceMenu"
    width: 280
    implicitHeight: column.implicitHeight
    color: Proto.read

    component Entry: Item {
        id: entry
        property string title
        property string detail
        property bool danger: false
        property string choice
        width: menu.width
        implicitHeight: lines.implicitHeight + 22
        Column {
            id: lines
            x: 16
            y: 11
            width: parent.width - 32
            spacing: 2
            Text {
                text: entry.title
                font: Proto.sans(13, Font.Medium)
                color: entry.danger ? Proto.trim : Proto.ink
            }
            Text {
                visible: entry.detail !== ""
                text: entry.detail
                font: Proto.sans(11)
                color: Proto.ink3
            }
        }
        TapHandler {
            onTapped: menu.choose(entry.choice)
        }
    }
    component Rule: Rectangle {
        width: menu.width
        height: 1
        color: Qt.alpha(Proto.hair, Proto.hair.a * 0.5)
    }

    Column {
        id: column
        width: menu.width
        Entry {
            objectName: "faceMenu.contacts"
            title: "Из контактов этого компьютера"
            detail: "У знакомых фотография там уже есть"
            choice: "contacts"
        }
        Rule {}
        Entry {
            objectName: "faceMenu.file"
            title: "Файлом с диска"
            detail: "Любая картинка с компьютера"
            choice: "file"
        }
        Rule {
            visible: menu.hasPicture
        }
        Entry {
            objectName: "faceMenu.clear"
            visible: menu.hasPicture
            title: "Убрать картинку"
            danger: true
            choice: "clear"
        }
    }
}
