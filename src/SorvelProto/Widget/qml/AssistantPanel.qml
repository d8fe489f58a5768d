import QtQuick

// The assistant's card feed comes with the assistant's own work; until then nothing opens onto
// this panel (the strip's toggle is hidden).
Item {
    property string anchor: "top"
    property bool showsStateRow: true
}
