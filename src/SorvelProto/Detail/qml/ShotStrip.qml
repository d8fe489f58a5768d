import QtQuick
import QtQuick.Controls.Basic
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design
import Sorvel.Proto.Playback

// The screenshots of a stretch of the recording. Two or more start as a small tilted stack with
// their count and times; a click spreads them into a wrapping row of captioned cards, and any
// later press in the application stacks them again. A card opens the viewer. Captions and
// thumbnails are plain text and images, never markup.
Item {
    id: strip

    // {second, path, clock} of each screenshot, by second.
    property var shots: []
    readonly property int first: shots.length > 0 ? shots[0].second : -1
    readonly property bool spread: shots.length === 1 || (shots.length > 1 && ShotPile.open === first)

    visible: shots.length > 0
    implicitHeight: shots.length > 0 ? (spread ? spreadForm.implicitHeight : stackForm.implicitHeight) + 10 : 0

    function paths() {
        const out = [];
        for (let i = 0; i < shots.length; ++i)
            out.push(shots[i].path);
        return out;
    }
    onShotsChanged: if (shots.length > 0) ShotCaptions.ensure(paths())
    Component.onCompleted: if (shots.length > 0) ShotCaptions.ensure(paths())

    component Card: Column {
        id: card
        required property var shot
        property bool captioned: true
        property real cardWidth: 168
        property real cardHeight: 100
        spacing: 4

        Item {
            width: card.cardWidth
            height: card.cardHeight
            Rectangle {
                anchors.fill: parent
                radius: 8
                color: Proto.read
            }
            Rectangle {
                id: frame
                anchors.fill: parent
                radius: 8
                clip: true
                color: thumb.status === Image.Ready ? "transparent" : Qt.alpha(Proto.ink, thumb.status === Image.Error ? 0.08 : 0.06)
                Image {
                    id: thumb
                    anchors.fill: parent
                    asynchronous: true
                    fillMode: Image.PreserveAspectCrop
                    source: "image://shot-thumbs/" + encodeURIComponent(card.shot.path)
                    sourceSize.width: 680
                    sourceSize.height: 680
                }
                Text {
                    anchors.centerIn: parent
                    visible: thumb.status === Image.Error
                    text: "снимок пропал"
                    textFormat: Text.PlainText
                    font: Proto.sans(11)
                    color: Proto.ink3
                }
            }
            Rectangle {
                anchors.fill: parent
                radius: 8
                color: "transparent"
                border.width: 1
                border.color: Proto.hair
            }
        }
        Text {
            objectName: card.objectName + ".text"
            visible: card.captioned
            width: card.cardWidth
            elide: Text.ElideRight
            text: ShotCaptions.revision >= 0 ? ShotCaptions.line(card.shot.path) : ""
            textFormat: Text.PlainText
            font: SorvelDesign.tracked(Proto.sans(10, Font.Medium), 0.6)
            color: Proto.ink3
            opacity: ShotCaptions.revision >= 0 && ShotCaptions.isReading(card.shot.path) ? 0.5 : 1
        }
        Text {
            visible: card.captioned
            text: card.shot.clock
            font: Proto.sans(10)
            color: Qt.alpha(Proto.ink3, Proto.ink3.a * 0.7)
        }
    }

    ProtoButton {
        id: stackForm
        objectName: strip.objectName + ".stack"
        visible: !strip.spread && strip.shots.length > 0
        y: 10
        width: strip.width
        pressScale: 0.995
        onClicked: {
            ShotPile.open = strip.first;
            Sounds.tap("swipe_right");
        }
        Row {
            spacing: 14
            Item {
                width: 148
                height: 94
                Repeater {
                    model: Math.min(3, strip.shots.length)
                    Card {
                        required property int index
                        shot: strip.shots[index]
                        captioned: false
                        cardWidth: 132
                        cardHeight: 82
                        x: 7 * index
                        y: 5 * index
                        z: 3 - index
                        transform: Rotation {
                            origin.x: 0
                            origin.y: 82
                            angle: index * 1.6
                        }
                    }
                }
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 3
                Text {
                    objectName: strip.objectName + ".count"
                    text: ShotPile.countWord(strip.shots.length).toUpperCase()
                    font: SorvelDesign.tracked(Proto.sans(10, Font.DemiBold), 1.2)
                    color: Proto.ink2
                }
                Text {
                    text: ShotPile.span(strip.shots)
                    font: Proto.sans(11)
                    color: Proto.ink3
                }
                Text {
                    topPadding: 2
                    text: "нажми, чтобы разложить"
                    font: Proto.sans(10)
                    color: Qt.alpha(Proto.ink3, Proto.ink3.a * 0.7)
                }
            }
        }
    }

    FlowRow {
        id: spreadForm
        objectName: strip.objectName + ".spread"
        visible: strip.spread
        y: 10
        width: strip.width
        spacing: 10
        Repeater {
            model: strip.spread ? strip.shots : []
            ProtoButton {
                required property var modelData
                required property int index
                objectName: strip.objectName + ".card." + index
                pressScale: 0.99
                Card {
                    objectName: strip.objectName + ".caption." + index
                    shot: modelData
                }
                onClicked: ShotWindow.show(strip.shots, modelData.second)
            }
        }
    }
}
