import QtQuick

// The start-up permission requests; replaced by the start-up permissions.
Placeholder {
    objectName: "permissionsScreen"
    name: "StartupPermissionsScreen"
}
