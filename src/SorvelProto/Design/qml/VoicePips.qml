import QtQuick
import Sorvel.Proto.Design

// A record's speakers as a row of capsules in their voices' colours, one per share
// ({color, weight} each), in order; inverted (a selected row), one gradient through the lane's
// colours shows through white pips.
VoicePaint {

    mode: "pips"
    implicitHeight: 13
    height: implicitHeight
    width: implicitWidth
    gradient: inverted ? [Proto.laneHover, Proto.laneBackground, Proto.laneCard, Proto.laneRule] : []
}
