import QtQuick
import Sorvel.Proto.Design

// The speakers' shares ({color, weight} each) as one bar of rounded segments, each as wide as its
// share, with 2-point gaps; nothing when the weights add up to nothing.
Item {
    id: track

    property var shares: []

    implicitHeight: 5

    Repeater {
        model: Proto.trackSegments((track.shares || []).map(share => share.weight), track.width)
        delegate: Rectangle {
            required property var modelData
            required property int index
            x: modelData.x
            width: modelData.width
            height: track.height
            radius: height / 2
            color: track.shares[index].color
        }
    }
}
