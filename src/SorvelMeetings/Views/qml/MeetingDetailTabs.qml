import QtQuick
import QtQuick.Controls.Basic
import Sorvel.DesignSystem
import Sorvel.Meetings.Views

// The segmented tab picker of an open meeting; the selected tab is the store's.
Rectangle {
    id: picker
    required property MeetingDetailTabsModel tabs
    implicitWidth: segments.implicitWidth + 4
    implicitHeight: 30
    radius: 8
    color: SorvelDesign.bg2
    Row {
        id: segments
        x: 2
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Repeater {
            model: picker.tabs.tabs
            AbstractButton {
                required property var modelData
                readonly property bool isSelected: picker.tabs.detailTab === modelData.tab
                objectName: "tab-" + modelData.tab
                implicitWidth: label.implicitWidth + 28
                implicitHeight: 26
                checkable: false
                onClicked: picker.tabs.selectTab(modelData.tab)
                background: Rectangle {
                    radius: 6
                    color: parent.isSelected ? SorvelDesign.surface : "transparent"
                    border.width: parent.isSelected ? 1 : 0
                    border.color: SorvelDesign.line
                }
                contentItem: Text {
                    id: label
                    text: modelData.title
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font: SorvelDesign.body(13, parent.isSelected ? Font.DemiBold : Font.Normal)
                    color: parent.isSelected ? SorvelDesign.ink : SorvelDesign.ink2
                }
            }
        }
    }
}
