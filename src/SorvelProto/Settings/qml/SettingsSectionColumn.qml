import QtQuick

// The settings page list; replaced by the settings.
Placeholder {
    objectName: "settingsColumn"
    name: "SettingsSectionColumn"
}
