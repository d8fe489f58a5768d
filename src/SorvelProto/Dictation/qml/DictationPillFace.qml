import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// What the dictation pill shows: the ear, the moving ribbons while listening (the outcome line
// once there is one), the logo. The pill's window holds it, and so does the tour's dictation
// practice, which shows the same live state.
Item {
    id: pill

    // Dictation and DictationEngine.
    required property QtObject dictation
    required property QtObject engine
    // Whether the ribbons move: only while someone can see them.
    property bool running: visible

    objectName: "dictation.pillFace"
    implicitWidth: 168
    implicitHeight: 40

    Rectangle {
        anchors.fill: parent
        radius: 20
        color: Qt.alpha(Proto.nav, 0.97)
        border.color: Qt.alpha(Proto.ink, 0.16)
        border.width: 1
    }

    Row {
        anchors.fill: parent
        anchors.leftMargin: 13
        anchors.rightMargin: 13
        spacing: 10

        Text {
            width: 20
            height: parent.height
            text: "👂"
            color: Proto.ink
            font.pixelSize: 13
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        Item {
            width: parent.width - 20 - 20 - 2 * parent.spacing
            height: parent.height

            Text {
                objectName: "dictation.pill.landed"
                anchors.fill: parent
                visible: pill.dictation.landed !== ""
                text: pill.dictation.landed
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Proto.ink2
                font: Proto.sans(11, Font.Medium)
                verticalAlignment: Text.AlignVCenter
            }
            Canvas {
                id: ribbons

                // Ribbon: spatial terms over the width, speeds in radians per second, opacity.
                readonly property var passes: [[26, 11, 2.4, -1.5, 1.0], [21, 9, -1.9, 1.2, 0.45],
                    [33, 14, 1.4, -2.2, 0.28], [17, 7, -1.1, 0.8, 0.18]]
                property real level: 0

                objectName: "dictation.pill.ribbons"
                anchors.fill: parent
                visible: pill.dictation.landed === ""
                onPaint: {
                    const ctx = getContext("2d");
                    ctx.reset();
                    const W = width, H = height;
                    const a = Math.min(level * 1.6, 1) * 0.84 + 0.16;
                    const t = Date.now() / 1000;
                    const steps = Math.max(2, Math.floor(W));
                    ctx.lineWidth = 1.2;
                    ctx.lineCap = "round";
                    ctx.lineJoin = "miter";
                    ctx.miterLimit = 10;
                    for (const [k1, k2, w1, w2, opacity] of passes) {
                        ctx.beginPath();
                        ctx.moveTo(0, H * 0.5);
                        for (let x = 1; x <= steps; ++x) {
                            const u = x / W;
                            const e = Math.pow(Math.sin(u * Math.PI), 0.7);
                            const y = H * 0.5 + H * 0.42 * e * a
                                    * (0.6 * Math.sin(w1 * t + k1 * u) + 0.4 * Math.sin(w2 * t + k2 * u));
                            ctx.lineTo(x, y);
                        }
                        ctx.strokeStyle = Qt.alpha(Proto.ink, opacity);
                        ctx.stroke();
                    }
                }

                Timer {
                    interval: 33
                    repeat: true
                    running: ribbons.visible && pill.running
                    onTriggered: {
                        const s = Math.max(0, Math.min(1, pill.engine.level));
                        ribbons.level += (s - ribbons.level) * 0.25;
                        ribbons.requestPaint();
                    }
                }
            }
        }
        SorvelLogo {
            width: 20
            height: 20
            anchors.verticalCenter: parent.verticalCenter
            size: 20
            color: Proto.ink
            markOnly: true
        }
    }
}
