import QtQuick
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The bar along the bottom of the record screen: play or pause, position, the wave that seeks,
// the total, the speed chip and the close button. It shows what its caller passes and calls back;
// it holds no playback state of its own.
Item {
    id: bar

    property var shares: []
    property bool playing: false
    property string position
    property string total
    property real progress: 0
    property string rate
    property bool hasRate: false
    property bool rateClickable: false
    property string activeActionLabel
    property bool closable: false

    signal toggle
    signal rateClicked
    signal close
    signal seek(real fraction)

    implicitHeight: 67

    Hair {
        anchors.top: parent.top
        width: parent.width
        color: Proto.hair
    }
    ReadingColumn {
        id: reading
        anchors.top: parent.top
        anchors.topMargin: 1
        width: parent.width
        height: 66
    }
    RaisedBar {
        x: reading.column.x
        y: reading.y
        width: reading.column.width
        height: reading.height
        edge: "top"
    }
    RowLayout {
        id: row
        x: reading.column.x
        y: reading.y
        width: reading.column.width
        height: reading.height
        spacing: 16

        Item {
            Layout.leftMargin: 24
            width: 34
            height: 34
            ProtoButton {
                objectName: "playbackBar.toggle"
                anchors.fill: parent
                pressScale: 0.92
                Accessible.name: bar.playing ? bar.activeActionLabel : "Слушать"
                background: Rectangle {
                    radius: 17
                    color: Proto.ink
                }
                Item {
                    width: 34
                    height: 34
                    SymbolImage {
                        anchors.centerIn: parent
                        name: bar.playing ? "pause.fill" : "play.fill"
                        pointSize: 13
                        color: Proto.onLight
                    }
                }
                onClicked: bar.toggle()
            }
        }
        Text {
            objectName: "playbackBar.position"
            Layout.preferredWidth: 44
            text: bar.position
            font: Proto.sans(12, Font.Medium)
            color: Proto.ink2
        }
        WaveScrubber {
            id: wave
            objectName: "playbackBar.wave"
            Layout.fillWidth: true
            Layout.preferredHeight: 40
            colors: bar.shares.map(share => share.color)
            ink: Proto.ink
            accent: Proto.trim
            progress: bar.progress
            onSeekRequested: fraction => bar.seek(fraction)
        }
        Text {
            objectName: "playbackBar.total"
            Layout.preferredWidth: 52
            Layout.rightMargin: bar.hasRate || bar.closable ? 0 : 24
            horizontalAlignment: Text.AlignRight
            text: bar.total
            font: Proto.sans(12, Font.Medium)
            color: Proto.ink2
        }
        Item {
            visible: bar.hasRate
            Layout.rightMargin: bar.closable ? 0 : 24
            width: 44
            height: 24
            ProtoButton {
                objectName: "playbackBar.rate"
                anchors.fill: parent
                visible: bar.rateClickable
                pressScale: 0.97
                Accessible.name: "Скорость воспроизведения"
                Accessible.description: bar.rate
                background: Rectangle {
                    radius: 4
                    color: Qt.alpha(Proto.ink, 0.07)
                }
                Item {
                    width: 44
                    height: 24
                    Text {
                        anchors.centerIn: parent
                        text: bar.rate
                        font: Proto.sans(12, Font.Medium)
                        color: Proto.ink2
                    }
                }
                Tip {
                    text: "Скорость"
                    edge: "top"
                }
                onClicked: bar.rateClicked()
            }
            Text {
                anchors.centerIn: parent
                visible: !bar.rateClickable
                text: bar.rate
                font: Proto.sans(12, Font.Medium)
                color: Proto.ink2
            }
        }
        Item {
            visible: bar.closable
            Layout.rightMargin: 24
            width: 24
            height: 24
            ProtoButton {
                objectName: "playbackBar.close"
                anchors.fill: parent
                pressScale: 0.97
                Accessible.name: "Остановить чтение"
                Item {
                    width: 24
                    height: 24
                    SymbolImage {
                        anchors.centerIn: parent
                        name: "xmark"
                        pointSize: 10
                        weight: Font.DemiBold
                        color: Proto.ink3
                    }
                }
                Tip {
                    text: "Остановить чтение"
                    edge: "bottom"
                }
                onClicked: bar.close()
            }
        }
    }
}
