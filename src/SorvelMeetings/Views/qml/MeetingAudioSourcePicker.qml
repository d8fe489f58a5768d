import QtQuick
import QtQuick.Controls.Basic
import Sorvel.DesignSystem
import Sorvel.Meetings.Views

// The popover's content: all computer sound, none, or one running application; the applications
// that play nothing are folded until asked for.
ScrollView {
    id: picker
    required property MeetingRecordRegionModel regionModel
    property bool showAllApplications: false
    // A tile was chosen; the popover closes.
    signal chosen()
    signal showAllRequested()
    signal openSettings()

    implicitWidth: 528
    implicitHeight: Math.min(460, contentHeight)
    contentWidth: availableWidth
    contentHeight: stack.implicitHeight + 16
    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
    ScrollBar.vertical.policy: ScrollBar.AlwaysOff
    clip: true

    function choose(group, index) {
        regionModel.choose(group, index);
        chosen();
    }

    component SectionTitle: Text {
        property string label
        text: label.toUpperCase()
        leftPadding: 4
        font: SorvelDesign.tracked(SorvelDesign.body(10, Font.Medium), 0.6)
        color: SorvelDesign.ink3
    }
    component Divider: Item {
        width: parent ? parent.width : 0
        implicitHeight: 1
        Rectangle {
            x: 4
            width: parent.width - 8
            height: 1
            color: SorvelDesign.line
        }
    }
    component TileGrid: Grid {
        id: grid
        property var tiles: []
        signal picked(int index)
        columns: 5
        columnSpacing: 4
        rowSpacing: 4
        Repeater {
            model: grid.tiles
            MeetingAudioSourceTile {
                required property var modelData
                objectName: "tile:" + modelData.title
                tileData: modelData
                onClicked: grid.picked(modelData.index)
            }
        }
    }

    Column {
        id: stack
        x: 16
        y: 16
        width: picker.availableWidth - 32
        spacing: 14
        bottomPadding: 16

        TileGrid {
            objectName: "fixedTiles"
            onPicked: index => picker.choose("fixed", index)
            tiles: picker.regionModel.fixedTiles
        }
        Row {
            objectName: "pickerLoading"
            visible: picker.regionModel.showsPickerLoading
            leftPadding: 4
            spacing: 8
            BusyIndicator {
                running: parent.visible
                width: 20
                height: 20
                scale: 0.7
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Смотрю, что запущено…"
                font: SorvelDesign.body(12)
                color: SorvelDesign.ink3
            }
        }
        Divider {
            visible: picker.regionModel.applicationsWithAudio.length > 0
        }
        SectionTitle {
            visible: picker.regionModel.applicationsWithAudio.length > 0
            label: "Приложения со звуком"
        }
        TileGrid {
            objectName: "withAudioTiles"
            visible: tiles.length > 0
            onPicked: index => picker.choose("withAudio", index)
            tiles: picker.regionModel.applicationsWithAudio
        }
        Divider {
            visible: picker.regionModel.applicationsWithoutAudio.length > 0
        }
        SectionTitle {
            visible: picker.showAllApplications && picker.regionModel.applicationsWithoutAudio.length > 0
            label: "Остальные приложения"
        }
        TileGrid {
            objectName: "withoutAudioTiles"
            visible: picker.showAllApplications && tiles.length > 0
            onPicked: index => picker.choose("withoutAudio", index)
            tiles: picker.regionModel.applicationsWithoutAudio
        }
        Item {
            visible: !picker.showAllApplications && picker.regionModel.applicationsWithoutAudio.length > 0
            implicitWidth: showAll.implicitWidth + 4
            implicitHeight: showAll.implicitHeight
            SorvelButton {
                id: showAll
                objectName: "showAllApplications"
                x: 4
                variant: "subtle"
                size: "small"
                text: "Показать остальные (" + picker.regionModel.applicationsWithoutAudio.length + ")"
                onClicked: picker.showAllRequested()
            }
        }
        MeetingScreenPermissionCallout {
            visible: picker.regionModel.showsPickerCallout
            width: stack.width
            onOpenSettings: picker.openSettings()
        }
    }
}
