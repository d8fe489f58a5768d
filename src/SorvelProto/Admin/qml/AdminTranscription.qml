import QtQuick
import Sorvel.Proto
import Sorvel.Proto.Design

// The worker and its queue as the console takes them to be (workerUp); the server's own report is
// on the overview.
Column {
    id: screen

    objectName: "adminTranscription"
    width: parent ? parent.width : implicitWidth

    component QueueRow: SettingRow {
        id: queueRow
        property string waiting
        detail: "Ждёт воркера"

        Text {
            text: queueRow.waiting
            font: Proto.sans(13, Font.Medium)
            color: Proto.trim
        }
    }

    SettingGroup {
        title: "Воркер"
    }
    SettingRow {
        title: "Mac mini"
        detail: AdminState.workerUp ? "Последний heartbeat минуту назад" : "Последний heartbeat 23 минуты назад"

        SettingStatus {
            text: AdminState.workerUp ? "Работает" : "Молчит"
            tone: AdminState.workerUp ? "good" : "warn"
        }
    }
    SettingGroup {
        title: "Очередь"
    }
    Item {
        visible: AdminState.workerUp
        width: screen.width
        height: visible ? empty.implicitHeight + 32 : 0

        Text {
            id: empty
            x: 28
            y: 16
            width: screen.width - 56
            text: "Очередь пустая."
            font: Proto.sans(13)
            color: Proto.ink3
        }
    }
    Column {
        visible: !AdminState.workerUp
        width: screen.width

        QueueRow {
            title: "Стратсессия, вторая половина"
            waiting: "23 мин"
        }
        QueueRow {
            title: "Интервью с кандидатом"
            waiting: "18 мин"
        }
        QueueRow {
            title: "Звонок в банк"
            waiting: "4 мин"
        }
    }
}
