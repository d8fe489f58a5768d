import QtQuick
import QtQuick.Layouts
import Sorvel.DesignSystem

// The typed confirmation before a meeting goes for good. It shows what it is given and reports
// edits and presses; the host sends them to the store.
ColumnLayout {
    id: sheet
    property string text
    property bool isWorking: false
    // The word, trimmed and lower-cased, is the one the store checks again on confirm.
    readonly property bool isSafe: text.trim().toLowerCase() === "удалить"
    signal textEdited(string text)
    signal cancel
    signal confirm

    spacing: 0

    RowLayout {
        Layout.bottomMargin: 8
        spacing: 10
        SorvelIcon {
            name: "trash"
            size: 18
            color: SorvelDesign.accent
            strokeWidth: 1.5
        }
        Text {
            text: "Опасное действие".toLocaleUpperCase()
            font: SorvelDesign.tracked(SorvelDesign.body(12, Font.Medium), 0.96)
            color: SorvelDesign.accent
        }
    }
    Text {
        Layout.fillWidth: true
        text: "Удалить запись целиком?"
        font: SorvelDesign.display(24)
        color: SorvelDesign.ink
        wrapMode: Text.Wrap
    }
    Text {
        Layout.fillWidth: true
        Layout.topMargin: 10
        text: "Уйдёт аудио, расшифровка, разбор, связанные ноды графа. Это нельзя отменить."
        font: SorvelDesign.body(14)
        color: SorvelDesign.ink2
        lineHeightMode: Text.FixedHeight
        lineHeight: font.pixelSize + 5
        wrapMode: Text.Wrap
    }
    SorvelTextField {
        id: field
        objectName: "deleteConfirmationField"
        Layout.fillWidth: true
        Layout.topMargin: 14
        placeholderText: "Напечатай «удалить» для подтверждения"
        text: sheet.text
        Connections {
            target: field.textField
            function onTextEdited() {
                sheet.textEdited(field.textField.text);
            }
        }
    }
    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 22
        spacing: 8
        SorvelButton {
            objectName: "deleteCancel"
            // Disabled reads as dimmed, as the system draws it.
            opacity: enabled ? 1 : 0.5
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            variant: "ghost"
            text: "Отмена"
            enabled: !sheet.isWorking
            onClicked: sheet.cancel()
        }
        SorvelButton {
            objectName: "deleteConfirm"
            // Disabled reads as dimmed, as the system draws it.
            opacity: enabled ? 1 : 0.5
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            variant: "danger"
            text: sheet.isWorking ? "Удаляю…" : "Удалить навсегда"
            enabled: sheet.isSafe && !sheet.isWorking
            onClicked: sheet.confirm()
        }
    }
}
