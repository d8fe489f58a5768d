import QtQuick
import QtQuick.Layouts
import Sorvel.DesignSystem

// Where an empty application list means the system withheld screen capture: the way to its
// settings. Shown only where the system has such a grant.
Rectangle {
    id: callout
    signal openSettings()

    implicitHeight: row.implicitHeight + 20
    radius: 12
    color: SorvelDesign.bg2

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 10
        spacing: 8
        SorvelIcon {
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 1
            name: "info"
            size: 13
            color: SorvelDesign.accent2
            strokeWidth: 1.5
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8
            Text {
                Layout.fillWidth: true
                text: "Чтобы писать звук приложений, система должна дать доступ к записи экрана."
                font: SorvelDesign.body(12)
                color: SorvelDesign.ink2
                wrapMode: Text.Wrap
            }
            SorvelButton {
                objectName: "openScreenSettings"
                variant: "subtle"
                size: "small"
                text: "Открыть настройки"
                onClicked: callout.openSettings()
            }
        }
    }
}
