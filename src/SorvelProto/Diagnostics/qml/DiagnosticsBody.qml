import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design
import Sorvel.Proto.Journal

// The journal group of the settings' data page: what is sent, the diagnostics log's place and
// size with its reveal, its clearing and the last clearing error.
Column {
    id: body

    width: parent ? parent.width : 560
    spacing: 0

    Component.onCompleted: DiagnosticsState.refresh()

    SettingGroup {
        title: "Журнал действий"
    }
    SettingRow {
        title: "Что отправляется"
        detail: "Действия и числа: запуски, длительность записей, чем кончилась расшифровка, отказы и ошибки. Звук, расшифровки, названия и переписка остаются на этом компьютере. Согласие даётся при первом запуске, без него приложение не работает."

        SettingStatus {
            text: "Отправляется"
            tone: "neutral"
        }
    }
    SettingRow {
        title: "Файл журнала"
        detail: DiagnosticsState.displayPath

        Row {
            spacing: 8

            SettingStatus {
                objectName: "size"
                anchors.verticalCenter: parent.verticalCenter
                text: DiagnosticsState.size
                tone: "neutral"
            }
            SettingButton {
                objectName: "reveal"
                anchors.verticalCenter: parent.verticalCenter
                title: "Показать в файловом менеджере"
                kind: "quiet"
                onClicked: DiagnosticsState.reveal()
            }
        }
    }
    SettingRow {
        title: "Очистить журнал"
        detail: "Удаляет текущий журнал действий SORVEL и его архивы. Записи и заметки сохраняются."

        SettingButton {
            objectName: "clear"
            title: "Очистить"
            kind: "danger"
            onClicked: DiagnosticsState.clear()
        }
    }
    SettingRow {
        objectName: "failure"
        visible: DiagnosticsState.failure !== ""
        title: "Не получилось"
        detail: DiagnosticsState.failure
    }
}
