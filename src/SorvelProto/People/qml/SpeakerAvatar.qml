import QtQuick
import Qt5Compat.GraphicalEffects
import Sorvel.Proto.Design
import Sorvel.Proto.People

// A speaker's round picture, or the initial on a tinted disc. Exactly size by size.
Item {
    id: avatar

    property string name
    // The person's id, "" for a speaker no person stands behind.
    property string person
    property real size: 24
    // The speaker's colour; the neutral tokens when unset.
    property color tint: "transparent"
    readonly property bool tinted: tint.a > 0
    readonly property string source: {
        SpeakerFaces.revision
        return SpeakerFaces.source(person, name)
    }
    readonly property string initial: SpeakerFaces.initial(name)

    width: size
    height: size
    implicitWidth: size
    implicitHeight: size

    Rectangle {
        id: disc
        anchors.fill: parent
        radius: width / 2
        color: avatar.tinted ? Qt.alpha(avatar.tint, 0.16) : Proto.wash
        visible: picture.status !== Image.Ready

        Text {
            objectName: "initial"
            anchors.centerIn: parent
            text: avatar.initial
            font: Proto.sans(avatar.size * 0.42, Font.Medium)
            color: avatar.tinted ? Qt.alpha(avatar.tint, 1) : Proto.ink2
        }
    }

    // The picture fills the square, cropped, then clipped to the circle.
    Image {
        id: picture
        objectName: "picture"
        anchors.fill: parent
        source: avatar.source
        sourceSize: Qt.size(Math.ceil(avatar.size * 2), Math.ceil(avatar.size * 2))
        fillMode: Image.PreserveAspectCrop
        smooth: true
        visible: false
    }

    Rectangle {
        id: circle
        anchors.fill: parent
        radius: width / 2
        visible: false
    }

    OpacityMask {
        anchors.fill: parent
        source: picture
        maskSource: circle
        visible: picture.status === Image.Ready
    }

    Rectangle {
        objectName: "ring"
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: 1
        border.color: avatar.tinted ? Qt.alpha(avatar.tint, 0.28) : Proto.hair
    }
}
