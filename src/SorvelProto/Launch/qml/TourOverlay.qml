import QtQuick
import QtQuick.Shapes
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The guided tour over the window: the window dimmed but for a rounded hole around the step's
// anchor, a ring on the hole and the step's card beside it. Every click stays with the overlay.
Item {
    id: overlay

    objectName: "tourOverlay"

    property real cardWidth: 400
    property real gap: 18
    property real margin: 22
    property real cardHeight: 240
    readonly property bool reduceMotion: SorvelDesign.reduceMotion

    // Re-read whenever a frame, the step or the overlay's size changes.
    readonly property rect spot: {
        void Tour.frames;
        void Tour.index;
        const at = mapToItem(null, 0, 0);
        return Tour.spotFor(at.x, at.y, width, height);
    }
    readonly property bool hasSpot: spot.width > 0
    readonly property point cardAt: Tour.cardOriginFor(spot, width, height, cardWidth, cardHeight)

    function roundedRect(r, c) {
        return "M" + (r.x + c) + " " + r.y + " H" + (r.x + r.width - c) + " A" + c + " " + c + " 0 0 1 " + (r.x + r.width)
                + " " + (r.y + c) + " V" + (r.y + r.height - c) + " A" + c + " " + c + " 0 0 1 " + (r.x + r.width - c) + " "
                + (r.y + r.height) + " H" + (r.x + c) + " A" + c + " " + c + " 0 0 1 " + r.x + " " + (r.y + r.height - c)
                + " V" + (r.y + c) + " A" + c + " " + c + " 0 0 1 " + (r.x + c) + " " + r.y + " Z";
    }

    MouseArea {
        objectName: "tourOverlay.catch"
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: wheel => wheel.accepted = true
    }

    Shape {
        objectName: "tourOverlay.dim"
        anchors.fill: parent
        ShapePath {
            fillColor: Qt.rgba(0, 0, 0, 0.68)
            strokeWidth: -1
            fillRule: ShapePath.OddEvenFill
            PathSvg {
                path: "M0 0 H" + overlay.width + " V" + overlay.height + " H0 Z"
                      + (overlay.hasSpot ? " " + overlay.roundedRect(overlay.spot, 6) : "")
            }
        }
    }
    Rectangle {
        objectName: "tourOverlay.ring"
        visible: overlay.hasSpot
        x: overlay.spot.x
        y: overlay.spot.y
        width: overlay.spot.width
        height: overlay.spot.height
        radius: 6
        color: "transparent"
        border.width: 1.5
        border.color: Proto.trim
    }

    Rectangle {
        id: card
        objectName: "tourOverlay.card"
        x: overlay.cardAt.x
        y: overlay.cardAt.y
        width: overlay.cardWidth
        height: column.implicitHeight
        radius: 14
        color: Proto.nav
        border.width: 1
        border.color: Qt.alpha(Proto.ink, 0.16)
        onHeightChanged: if (height > 0)
            overlay.cardHeight = height

        Behavior on x {
            enabled: !overlay.reduceMotion
            NumberAnimation {
                duration: 260
                easing.type: Easing.OutCubic
            }
        }
        Behavior on y {
            enabled: !overlay.reduceMotion
            NumberAnimation {
                duration: 260
                easing.type: Easing.OutCubic
            }
        }

        Column {
            id: column
            width: parent.width

            Item {
                width: parent.width
                height: 42
                Row {
                    anchors.left: parent.left
                    anchors.leftMargin: 20
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 9
                    SymbolImage {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "map"
                        pointSize: 11
                        weight: Font.Medium
                        color: Proto.ink2
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "ЭКСКУРСИЯ"
                        font: SorvelDesign.tracked(Proto.sans(10, Font.DemiBold), 1.6)
                        color: Proto.ink2
                    }
                }
                Text {
                    objectName: "tourOverlay.counter"
                    anchors.right: parent.right
                    anchors.rightMargin: 20
                    anchors.verticalCenter: parent.verticalCenter
                    text: (Tour.index + 1) + " из " + Tour.stepCount
                    font: SorvelDesign.tracked(Proto.sans(10, Font.DemiBold), 1.6)
                    color: Proto.ink2
                }
            }
            Rectangle {
                width: parent.width
                height: 1
                color: Qt.alpha(Proto.hair, Proto.hair.a * 0.6)
            }
            Column {
                x: 20
                width: parent.width - 40
                topPadding: 18
                bottomPadding: 18
                spacing: 10

                Text {
                    objectName: "tourOverlay.title"
                    width: parent.width
                    text: Tour.step.title
                    font: Proto.sans(19, Font.Medium)
                    color: Proto.ink
                    wrapMode: Text.Wrap
                }
                Text {
                    objectName: "tourOverlay.text"
                    width: parent.width
                    text: Tour.step.text
                    font: Proto.sans(13)
                    lineHeight: 1.2
                    color: Proto.ink2
                    wrapMode: Text.Wrap
                }
                // Made afresh for each step that has it: the field starts empty and takes the focus.
                Loader {
                    objectName: "tourOverlay.practice"
                    width: parent.width
                    active: Tour.step.practice === "dictation"
                    visible: active
                    sourceComponent: Item {
                        implicitHeight: exercise.implicitHeight + 4
                        DictationPractice {
                            id: exercise
                            y: 4
                            width: parent.width
                        }
                    }
                }
                Row {
                    visible: Tour.step.tryIt !== ""
                    spacing: 8
                    topPadding: 2
                    SymbolImage {
                        name: "hand.point.up.left"
                        pointSize: 11
                        weight: Font.Light
                        color: Proto.trim
                    }
                    Text {
                        objectName: "tourOverlay.tryIt"
                        text: Tour.step.tryIt
                        font: Proto.sans(12)
                        color: Proto.trim
                    }
                }
            }
            Rectangle {
                width: parent.width
                height: 1
                color: Qt.alpha(Proto.hair, Proto.hair.a * 0.6)
            }
            Item {
                width: parent.width
                height: footer.implicitHeight + 24
                Row {
                    id: footer
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    CapsButton {
                        objectName: "tourOverlay.skip"
                        title: "Пропустить"
                        kind: "quiet"
                        onClicked: Tour.skip()
                    }
                }
                Row {
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    CapsButton {
                        objectName: "tourOverlay.back"
                        visible: Tour.index >= 1
                        title: "Назад"
                        kind: "quiet"
                        onClicked: Tour.back()
                    }
                    CapsButton {
                        objectName: "tourOverlay.next"
                        title: Tour.index === Tour.stepCount - 1 ? "Готово" : "Дальше"
                        kind: "primary"
                        onClicked: Tour.next()
                    }
                }
            }
        }
    }
}
