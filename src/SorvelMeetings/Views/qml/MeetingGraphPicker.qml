import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Meetings.Views

// The memory graph the open meeting goes into, or the server's own choice.
AbstractButton {
    id: picker
    required property MeetingsShellModel shell
    readonly property var store: shell.listStore
    readonly property bool isLoadingGraphs: store ? store.areGraphsLoading : false
    readonly property var chosen: shell.selectedGraph

    enabled: !isLoadingGraphs
    opacity: isLoadingGraphs ? 0.62 : 1
    implicitWidth: Math.min(280, Math.max(220, face.implicitWidth + 20))
    implicitHeight: Math.max(36, face.implicitHeight)
    leftPadding: 10
    rightPadding: 10
    onClicked: popup.open()

    background: Rectangle {
        radius: 12
        color: SorvelDesign.surface
        border.width: 1
        border.color: SorvelDesign.line
    }
    contentItem: RowLayout {
        id: face
        spacing: 8
        MeetingGraphChip {
            visible: picker.chosen.id !== undefined
            initials: picker.chosen.initials ?? "G"
            colorRole: picker.chosen.colorRole ?? "accent"
            size: 18
            isActive: true
        }
        Text {
            visible: picker.chosen.id !== undefined
            text: "Граф:"
            font: SorvelDesign.body(13)
            color: SorvelDesign.ink3
        }
        Text {
            objectName: "graphFace"
            Layout.fillWidth: true
            text: picker.chosen.id !== undefined ? picker.chosen.title
                                                 : picker.isLoadingGraphs ? "Загружаю графы…" : "Авто: подобрать лучший граф"
            textFormat: Text.PlainText
            font: SorvelDesign.body(13)
            color: picker.chosen.id !== undefined ? SorvelDesign.ink : SorvelDesign.ink3
            elide: Text.ElideRight
        }
        SorvelIcon {
            name: "arrowUp"
            size: 11
            color: SorvelDesign.ink3
            strokeWidth: 1.5
            rotation: 180
        }
    }

    Popup {
        id: popup
        objectName: "graphPopup"
        y: picker.height + 4
        x: picker.width - width
        padding: 6
        background: Rectangle {
            color: SorvelDesign.surface
            radius: 10
            border.width: 1
            border.color: SorvelDesign.line
        }
        contentItem: ColumnLayout {
            spacing: 2
            MeetingMenuEntry {
                objectName: "graphAuto"
                label: "Авто: подобрать лучший граф"
                isChecked: picker.store ? picker.store.isAutoGraphSelected : false
                onClicked: {
                    popup.close();
                    if (picker.store)
                        picker.store.graphSelected("");
                }
            }
            Rectangle {
                visible: picker.shell.graphMenu.length > 0
                Layout.fillWidth: true
                Layout.topMargin: 3
                Layout.bottomMargin: 3
                implicitHeight: 1
                color: SorvelDesign.line
            }
            Repeater {
                model: picker.shell.graphMenu
                MeetingMenuEntry {
                    objectName: "graph-" + modelData.id
                    label: modelData.title
                    isChecked: modelData.isChecked
                    onClicked: {
                        popup.close();
                        if (picker.store)
                            picker.store.graphSelected(modelData.id);
                    }
                }
            }
            Text {
                visible: picker.shell.graphMenu.length === 0 && picker.isLoadingGraphs
                leftPadding: 10
                text: "Загружаю графы…"
                font: SorvelDesign.body(13)
                color: SorvelDesign.ink3
            }
        }
    }
}
