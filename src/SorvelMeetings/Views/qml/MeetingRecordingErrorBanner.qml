import QtQuick
import QtQuick.Layouts
import Sorvel.DesignSystem

// A recording error and, for a missing grant, the buttons to the system's settings.
Rectangle {
    id: banner
    required property string message
    // [{title, pane}]
    property var actions: []
    signal actionPressed(string pane)

    implicitHeight: column.implicitHeight + 20
    radius: 12
    color: Qt.alpha(SorvelDesign.accent, 0.08)
    border.width: 1
    border.color: Qt.alpha(SorvelDesign.accent, 0.22)

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.topMargin: 10
        anchors.bottomMargin: 10
        spacing: 10
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            SorvelIcon {
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 1
                name: "info"
                size: 14
                color: SorvelDesign.accent
                strokeWidth: 1.5
            }
            Text {
                objectName: "recordingErrorText"
                Layout.fillWidth: true
                text: banner.message
                textFormat: Text.PlainText
                font: SorvelDesign.body(12)
                color: SorvelDesign.ink2
                lineHeightMode: Text.FixedHeight
                lineHeight: font.pixelSize + 4
                wrapMode: Text.Wrap
            }
        }
        Row {
            visible: banner.actions.length > 0
            Layout.leftMargin: 22
            spacing: 8
            Repeater {
                model: banner.actions
                SorvelButton {
                    required property var modelData
                    objectName: "permission:" + modelData.pane
                    variant: "ghost"
                    size: "small"
                    text: modelData.title
                    onClicked: banner.actionPressed(modelData.pane)
                }
            }
        }
    }
}
