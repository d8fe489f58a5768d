import QtQuick

// The lock screen over everything while the app is locked; replaced by the app lock.
Placeholder {
    objectName: "lockScreen"
    name: "LockScreen"
}
