import QtQuick
import Sorvel.Proto

// The assistant's card panel under (or over) the strip, 520 points high.
AssistantPanel {
    property bool above: false

    anchor: above ? "bottom" : "top"
    showsStateRow: true
    width: parent ? parent.width : 0
    height: 520
}
