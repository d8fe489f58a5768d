import QtQuick

// The offer to record a detected call comes with call detection; until then no offer is made,
// so this is never shown.
Item {
    implicitWidth: 404
    implicitHeight: 46
}
