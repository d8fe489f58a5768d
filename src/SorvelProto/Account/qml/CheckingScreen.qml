import QtQuick

// The waiting screen while the stored session is verified; replaced by the account screens.
Placeholder {
    objectName: "checkingScreen"
    name: "CheckingScreen"
}
