import QtQuick
import Sorvel.Proto
import Sorvel.Proto.Design

// The built-in prompt templates with a search by key or text.
Column {
    id: screen

    objectName: "adminPrompts"
    width: parent ? parent.width : implicitWidth

    AdminSearchField {
        objectName: "adminPrompts.search"
        text: AdminState.promptQuery
        placeholder: "Поиск по ключу или тексту"
        onEdited: text => AdminState.promptQuery = text
    }
    Repeater {
        model: AdminState.promptRows

        SettingRow {
            objectName: "adminPrompts.row." + modelData.key
            width: screen.width
            title: modelData.key
            detail: modelData.text
        }
    }
}
