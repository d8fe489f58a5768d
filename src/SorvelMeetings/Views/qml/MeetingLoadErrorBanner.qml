import QtQuick
import QtQuick.Layouts
import Sorvel.DesignSystem

// An error sentence with a retry button.
MeetingBannerChrome {
    id: banner
    property string message
    property bool isLoading: false
    signal retry

    verticalPadding: 10

    RowLayout {
        width: parent.width
        spacing: 10
        SorvelIcon {
            name: "info"
            size: 15
            color: SorvelDesign.accent
            strokeWidth: 1.5
        }
        Text {
            objectName: "bannerMessage"
            Layout.fillWidth: true
            text: banner.message
            textFormat: Text.PlainText
            font: SorvelDesign.body(12)
            color: SorvelDesign.ink2
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        SorvelButton {
            objectName: "bannerRetry"
            // Disabled reads as dimmed, as the system draws it.
            opacity: enabled ? 1 : 0.5
            variant: "ghost"
            size: "small"
            text: banner.isLoading ? "Обновляю" : "Повторить"
            enabled: !banner.isLoading
            onClicked: banner.retry()
        }
    }
}
