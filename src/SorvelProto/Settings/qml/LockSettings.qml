import QtQuick
import Sorvel.Proto
import Sorvel.Proto.Design
import Sorvel.Proto.Playback

// The privacy lock switched on and off and locked at once, through the lock's own operations.
// Shown only once the lock can ask for the password: until then there is nothing to switch.
Column {
    id: page

    readonly property bool built: typeof AppLock.enable === "function"
    readonly property bool available: AppLock.available === true
    readonly property bool on: AppLock.enabled === true

    objectName: "settingsPage.lock"
    width: parent ? parent.width : 820
    visible: built

    SettingGroup {
        title: "Замок"
    }
    SettingRow {
        title: "Открывать по паролю компьютера"
        detail: "Запрашивает доступ при запуске, после сна и долгого отсутствия. Сами файлы записей на диске это не шифрует."
        disabledReason: page.available ? "" : "Этот компьютер не умеет спрашивать пароль."

        ProtoSwitch {
            objectName: "lock.switch"
            enabled: page.available && AppLock.busy !== true
            checked: page.on
            onToggled: {
                // The switch shows the lock's own state: the owner check decides.
                const wanted = checked;
                checked = Qt.binding(() => page.on);
                Sounds.tap("tap_click");
                if (wanted)
                    AppLock.enable();
                else
                    AppLock.disable();
            }
        }
    }
    SettingRow {
        visible: page.on
        title: "Запереть сейчас"
        detail: "Окно закроется, записи и заметки скроются до ввода пароля."

        SettingButton {
            title: "Запереть"
            onClicked: AppLock.lockNow("по команде")
        }
    }
}
