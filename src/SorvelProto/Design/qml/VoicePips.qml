import QtQuick
import Sorvel.Proto.Design

// A record's speakers as a row of capsules in their voices' colours, one per share
// ({color, weight} each), in order.
Row {
    id: pips

    property var shares: []

    spacing: 3

    Repeater {
        model: pips.shares
        delegate: VoicePip {
            required property var modelData
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            color: modelData.color
        }
    }
}
