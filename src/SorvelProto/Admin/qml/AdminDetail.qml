import QtQuick

// The selected admin section; replaced by the admin console.
Placeholder {
    objectName: "adminDetail"
    name: "AdminDetail"
}
