import QtQuick

// The admin section list; replaced by the admin console.
Placeholder {
    objectName: "adminColumn"
    name: "AdminSectionColumn"
}
