import QtQuick
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// Where the assistant looks when asked: the scope's name opens and closes the options, shown under
// it or by the caller.
ColumnLayout {
    id: picker

    // The options come under the picker while open; otherwise the caller shows them.
    property bool showsOptions: true

    spacing: 0

    ProtoButton {
        id: toggle
        objectName: "scope.picker"
        pressScale: 0.97
        implicitHeight: Math.max(32, row.implicitHeight)
        Layout.maximumWidth: 220
        Accessible.name: "Где искать: " + AssistantViews.scopeTitle
        onClicked: WidgetLayout.scopeOpen = !WidgetLayout.scopeOpen

        Row {
            id: row
            anchors.verticalCenter: parent.verticalCenter
            spacing: 7

            Text {
                objectName: "scope.title"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, 220 - chevron.width - row.spacing)
                text: AssistantViews.scopeTitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Proto.sans(12)
                color: toggle.hovered ? Proto.ink : Proto.ink2
            }
            SymbolImage {
                id: chevron
                anchors.verticalCenter: parent.verticalCenter
                name: "chevron.down"
                pointSize: 10
                color: Proto.ink2
                rotation: WidgetLayout.scopeOpen ? 180 : 0
            }
        }
    }
    WidgetScopeOptions {
        visible: picker.showsOptions && WidgetLayout.scopeOpen
        Layout.fillWidth: true
    }
}
