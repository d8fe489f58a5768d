import QtQuick

// The selected settings page; replaced by the settings.
Placeholder {
    objectName: "settingsDetail"
    name: "SettingsDetail"
}
