import QtQuick

// The masked field: it shows only what was typed into it while the page is open.
SettingField {
    secure: true
    implicitWidth: 150
}
