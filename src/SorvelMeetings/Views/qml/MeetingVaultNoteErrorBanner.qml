import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Sorvel.DesignSystem

// A notes-folder export failure with a hide button.
MeetingBannerChrome {
    id: banner
    property string message
    signal dismiss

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
        Text {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            text: banner.message
            textFormat: Text.PlainText
            font: SorvelDesign.body(12)
            color: SorvelDesign.ink2
            lineHeightMode: Text.FixedHeight
            lineHeight: font.pixelSize + 4
            wrapMode: Text.Wrap
        }
        AbstractButton {
            objectName: "vaultNoteDismiss"
            Layout.alignment: Qt.AlignTop
            contentItem: Text {
                text: "Скрыть"
                font: SorvelDesign.body(12)
                color: SorvelDesign.ink3
            }
            onClicked: banner.dismiss()
        }
    }
}
