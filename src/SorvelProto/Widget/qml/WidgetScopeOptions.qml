import QtQuick
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The scopes to choose from: all records, the newest records, the widget's saved record or the
// running recording (a choice only once it is saved). Choosing one closes the options.
ColumnLayout {
    id: options

    spacing: 3

    Repeater {
        model: AssistantViews.scopeRows
        ProtoButton {
            id: option
            required property var modelData
            required property int index
            objectName: "scope.option"
            readonly property string title: modelData.title
            readonly property bool selected: modelData.selected
            Layout.fillWidth: true
            implicitHeight: 34
            pressScale: 0.97
            enabled: !modelData.disabled
            Accessible.name: modelData.title
            onClicked: AssistantViews.chooseScope(index)

            background: Rectangle {
                radius: 14
                color: option.selected ? Proto.wash : "transparent"
            }
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 9
                anchors.rightMargin: 9
                spacing: 9

                SymbolImage {
                    name: "checkmark"
                    pointSize: 11
                    color: Proto.ink2
                    opacity: option.selected ? 1 : 0
                }
                Text {
                    Layout.fillWidth: true
                    text: option.modelData.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font: Proto.sans(12)
                    color: option.enabled ? Proto.ink2 : Proto.ink3
                }
                Text {
                    objectName: "scope.later"
                    visible: option.modelData.disabled
                    text: "После записи"
                    font: Proto.sans(11)
                    color: Proto.ink3
                }
            }
        }
    }
}
