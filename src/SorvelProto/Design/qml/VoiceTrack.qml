import QtQuick
import Sorvel.Proto.Design

// The speakers' shares ({color, weight} each) as one bar of rounded segments, each as wide as its
// share, with 2-point gaps; nothing when the weights add up to nothing.
VoicePaint {
    mode: "track"
    implicitHeight: 5
}
