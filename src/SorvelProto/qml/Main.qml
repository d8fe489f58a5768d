import QtQuick

Window {
    id: window
    title: "SORVEL"
    width: 1224
    height: 780
    minimumWidth: 900
    minimumHeight: 620
    visible: true
    // The window is always dark, whatever the desktop's appearance.
    color: "#14120F"
}
