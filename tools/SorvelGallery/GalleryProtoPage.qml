import QtQuick
import QtQuick.Controls.Basic
import Sorvel.DesignSystem
import Sorvel.Proto.Design
import Sorvel.Proto
import Sorvel.Proto.Records
import Sorvel.Proto.People
import Sorvel.Meetings.Views
import Sorvel.Meetings.Recording

// The application's own controls on its dark surface.
Rectangle {
    width: 760
    height: 520
    color: "#161412"

    Column {
        x: 24
        y: 24
        spacing: 18

        SectionLabel { width: 400; text: "Кнопки капителью" }
        Row {
            spacing: 10
            CapsButton { title: "Сохранить"; kind: "primary" }
            CapsButton { title: "Удалить"; kind: "danger" }
            CapsButton { title: "Отмена"; kind: "quiet" }
        }
        Rectangle {
            width: 360
            height: 54
            color: Proto.laneCard
            Rectangle { anchors.fill: parent; anchors.margins: 0; color: "transparent" }
            CapsButton { x: 12; y: 12; title: "На полосе"; kind: "lane" }
        }
        SectionLabel { width: 400; text: "Кнопки-значки" }
        Row {
            spacing: 6
            IconButton { name: "star" }
            IconButton { name: "star.fill" }
            IconButton { name: "trash"; hint: "Удалить" }
            IconButton {
                name: "square.and.arrow.up"
                hint: "Поделиться"
                shortcut: "Ctrl+S"
                Component.onCompleted: tip.shown = true
            }
        }
        Item { width: 1; height: 30 }
        SectionLabel { width: 400; text: "Строки меню" }
        Column {
            width: 264
            MenuRow { width: 264; item: MenuItem { title: "Переименовать"; icon: "pencil" } }
            MenuRow { width: 264; item: MenuItem { title: "Тёмная тема"; checked: true; shortcut: "Ctrl+T" } }
            MenuRow { width: 264; item: MenuItem { title: "Удалить"; icon: "trash"; destructive: true } }
        }
    }
    ProtoMenu {
        id: menu
        x: 640
        y: 24
        width: 96
        height: 30
        open: true
        items: [
            MenuItem { title: "Экспорт в DOCX"; icon: "doc.text" },
            MenuItem { title: "Скопировать ссылку"; icon: "link"; shortcut: "Ctrl+L" },
            MenuItem { title: "По говорящим"; checked: true },
            MenuItem { title: "Удалить запись"; icon: "trash"; destructive: true }
        ]
        Rectangle {
            width: 96
            height: 30
            radius: 4
            color: Qt.alpha(Proto.ink, 0.1)
            Text { anchors.centerIn: parent; text: "ЕЩЁ"; font: Proto.sans(10, Font.DemiBold); color: Proto.ink }
        }
    }
    Item {
        x: 0
        y: 440
        width: 760
        height: 80
        RaisedBar { anchors.fill: parent; edge: "top" }
        Text { anchors.centerIn: parent; text: "RaisedBar, край сверху"; font: Proto.sans(13); color: Proto.ink2 }
    }
}
