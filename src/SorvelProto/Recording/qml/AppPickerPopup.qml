import QtQuick

// The application picker over the recording setup; replaced by recording control.
Placeholder {
    objectName: "appPicker"
    name: "AppPickerPopup"

    signal pick
    signal close
}
