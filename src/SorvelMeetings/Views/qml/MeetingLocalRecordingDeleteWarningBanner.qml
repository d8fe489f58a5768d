import QtQuick
import QtQuick.Layouts
import Sorvel.DesignSystem

// A deleted meeting's audio file stayed on disk: where it is.
MeetingBannerChrome {
    id: banner
    property string message
    property string recordingPath

    RowLayout {
        width: parent.width
        spacing: 10
        SorvelIcon {
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 1
            name: "info"
            size: 15
            color: SorvelDesign.accent
            strokeWidth: 1.5
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 5
            Text {
                Layout.fillWidth: true
                text: banner.message
                textFormat: Text.PlainText
                font: SorvelDesign.body(12)
                color: SorvelDesign.ink2
                lineHeightMode: Text.FixedHeight
                lineHeight: font.pixelSize + 4
                wrapMode: Text.Wrap
            }
            Text {
                Layout.fillWidth: true
                text: banner.recordingPath
                textFormat: Text.PlainText
                font.family: "monospace"
                font.pixelSize: 11
                color: SorvelDesign.ink3
                elide: Text.ElideMiddle
            }
        }
    }
}
