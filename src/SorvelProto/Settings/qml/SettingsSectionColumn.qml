import QtQuick
import QtQuick.Controls.Basic
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design
import Sorvel.Proto.Playback

// The settings sections in their display order on the theme's colour; choosing a row shows its
// section.
Rectangle {
    id: column

    objectName: "settingsColumn"
    color: Proto.laneBackground

    Column {
        id: head
        width: parent.width
        topPadding: 42

        Row {
            x: 20
            height: 46
            spacing: 9

            SymbolImage {
                anchors.verticalCenter: parent.verticalCenter
                name: "gearshape"
                pointSize: 12
                weight: Font.Medium
                color: Proto.onLane2
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "НАСТРОЙКИ"
                font: SorvelDesign.tracked(Proto.sans(12, Font.DemiBold), 2.2)
                color: Proto.onLane2
            }
        }
        Rectangle {
            width: parent.width
            height: 1
            color: Proto.laneRule
        }
    }
    Flickable {
        anchors.top: head.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: rows.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: rows
            width: parent.width

            Repeater {
                model: SettingsState.sections

                Column {
                    width: rows.width

                    SectionRow {
                        objectName: "settingsSection." + modelData.name
                        width: parent.width
                        section: modelData
                        active: SettingsState.section === modelData.name
                        onClicked: {
                            SettingsState.section = modelData.name;
                            Sounds.play("swipe_right");
                        }
                    }
                    Rectangle {
                        width: parent.width
                        height: 1
                        color: Qt.alpha(Proto.laneRule, 0.7)
                    }
                }
            }
        }
    }
}
