import QtQuick
import QtQuick.Controls.Basic
import Sorvel.DesignSystem
import Sorvel.Meetings.Views

// Play and pause, the position and the times of the open meeting's recording.
Rectangle {
    id: bar
    required property MeetingDetailTabsModel tabs
    implicitHeight: 50
    radius: 12
    color: SorvelDesign.surface
    border.width: 1
    border.color: SorvelDesign.line
    Row {
        x: 14
        width: bar.width - 28
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        AbstractButton {
            id: playButton
            objectName: "playToggle"
            width: 30
            height: 30
            anchors.verticalCenter: parent.verticalCenter
            onClicked: bar.tabs.togglePlayback()
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: bar.tabs.isPlaying ? "Пауза" : "Слушать запись"
            background: Rectangle {
                radius: 15
                color: SorvelDesign.accent
            }
            contentItem: Item {
                SorvelIcon {
                    anchors.centerIn: parent
                    name: bar.tabs.isPlaying ? "pause" : "play"
                    size: 13
                    strokeWidth: 1.5
                    color: SorvelDesign.bg
                }
            }
        }
        Slider {
            id: slider
            objectName: "position"
            width: parent.width - playButton.width - times.width - 20
            anchors.verticalCenter: parent.verticalCenter
            from: 0
            to: bar.tabs.sliderEnd
            value: bar.tabs.currentTime
            onMoved: bar.tabs.seek(value)
        }
        Text {
            id: times
            objectName: "times"
            anchors.verticalCenter: parent.verticalCenter
            text: bar.tabs.timesText
            font: SorvelDesign.system(11, Font.Medium, true)
            color: SorvelDesign.ink3
        }
    }
}
