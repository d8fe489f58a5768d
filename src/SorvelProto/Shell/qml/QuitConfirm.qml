import QtQuick
import Qt5Compat.GraphicalEffects
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The card that asks before a quit ends a recording, its saving or a processing, so nothing
// running ends without a yes. While a recording is saved or processed it also offers to hide the
// window and quit once the work is done.
FocusScope {
    id: confirm

    // "recording", "saving" or "processing": what would end.
    property string work
    readonly property bool recording: work === "recording"
    signal cancelled
    // The window should hide; the application quits once the work is done.
    signal hideRequested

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
        cached: true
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
                text: confirm.recording ? "Идёт запись" : "Расшифровка ещё идёт"
                font: Proto.sans(17, Font.Medium)
                color: Proto.ink
            }
            Text {
                objectName: "quitConfirm.message"
                width: parent.width
                text: confirm.recording
                      ? "Если выйти, запись остановится. Записанное сохранится - расшифровать его можно будет после следующего запуска."
                      : confirm.work === "saving"
                        ? "Запись ещё сохраняется: SORVEL выйдет, как только она ляжет на диск, а разобрать её продолжит при следующем запуске. Или скрой окно - SORVEL доделает разбор и выйдет сам."
                        : "Если выйти сейчас, разбор прервётся и продолжится при следующем запуске. Или скрой окно - SORVEL доделает разбор и выйдет сам."
                font: Proto.sans(12)
                color: Proto.ink2
                wrapMode: Text.Wrap
            }
            Row {
                spacing: 8

                SettingButton {
                    objectName: "quitConfirm.quit"
                    title: confirm.recording ? "Остановить запись и выйти" : "Выйти"
                    kind: "danger"
                    onClicked: {
                        if (confirm.recording)
                            AppState.stopRecordingAndQuit();
                        else
                            QuitGuard.quit(true);
                    }
                }
                SettingButton {
                    objectName: "quitConfirm.later"
                    visible: !confirm.recording
                    title: "Выйти после разбора"
                    onClicked: {
                        QuitGuard.quitWhenDone();
                        confirm.hideRequested();
                    }
                }
                SettingButton {
                    objectName: "quitConfirm.stay"
                    title: confirm.recording ? "Продолжить запись" : "Продолжить разбор"
                    kind: "quiet"
                    onClicked: confirm.cancelled()
                }
            }
        }
    }
}
