import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// An article's cover at 16:9: the picture once loaded, filling and cut to the box; until then,
// and when it fails, a wash with the newspaper symbol. The address is https, checked before here.
Item {
    id: cover

    property string url

    implicitHeight: width * 9 / 16
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        visible: picture.status !== Image.Ready
        color: Proto.wash
        SymbolImage {
            anchors.centerIn: parent
            name: "newspaper"
            pointSize: 20
            color: Proto.ink3
        }
    }
    Image {
        id: picture
        anchors.fill: parent
        source: cover.url
        asynchronous: true
        fillMode: Image.PreserveAspectCrop
        clip: true
        visible: status === Image.Ready
    }
}
