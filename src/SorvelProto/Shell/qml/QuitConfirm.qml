import QtQuick
import Qt5Compat.GraphicalEffects
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The card that asks before a closed window ends a recording or a processing. With no tray to
// keep it, closing the window quits the application, so nothing running ends without a yes.
FocusScope {
    id: confirm

    // "recording" or "processing": what would end.
    property string work
    signal cancelled

    objectName: "quitConfirm"
    focus: true
    Keys.onEscapePressed: confirm.cancelled()

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.55)

        MouseArea {
            anchors.fill: parent
            onClicked: confirm.cancelled()
        }
    }
    DropShadow {
        anchors.fill: card
        source: card
        color: Qt.rgba(0, 0, 0, 0.6)
        radius: 30
        samples: 61
        verticalOffset: 14
        transparentBorder: true
    }
    Rectangle {
        id: card
        anchors.centerIn: parent
        width: 420
        height: column.implicitHeight + 40
        radius: 14
        color: Proto.nav
        border.width: 1
        border.color: Qt.alpha(Proto.ink, 0.16)

        // Clicks on the card stay on it.
        MouseArea {
            anchors.fill: parent
        }
        Column {
            id: column
            x: 20
            y: 20
            width: parent.width - 40
            spacing: 12

            Text {
                objectName: "quitConfirm.title"
                text: confirm.work === "recording" ? "Идёт запись" : "Расшифровка ещё идёт"
                font: Proto.sans(17, Font.Medium)
                color: Proto.ink
            }
            Text {
                objectName: "quitConfirm.message"
                width: parent.width
                text: confirm.work === "recording"
                      ? "Если закрыть окно, SORVEL выйдет, а запись остановится. Записанное сохранится - расшифровать его можно будет после следующего запуска."
                      : "Если закрыть окно, SORVEL выйдет и разбор прервётся. Запись сохранится - «Расшифровать заново» в меню записи разберёт её позже."
                font: Proto.sans(12)
                color: Proto.ink2
                wrapMode: Text.Wrap
            }
            Row {
                spacing: 8

                SettingButton {
                    objectName: "quitConfirm.quit"
                    title: confirm.work === "recording" ? "Остановить запись и выйти" : "Выйти"
                    kind: "danger"
                    onClicked: {
                        if (confirm.work === "recording")
                            AppState.stopRecordingAndQuit();
                        else
                            Qt.quit();
                    }
                }
                SettingButton {
                    objectName: "quitConfirm.stay"
                    title: confirm.work === "recording" ? "Продолжить запись" : "Продолжить разбор"
                    kind: "quiet"
                    onClicked: confirm.cancelled()
                }
            }
        }
    }
}
