import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Sorvel.Proto
import Sorvel.Proto.Design

// The record list column: the search field and the records of the filter, the selected one
// marked; replaced by the main window views.
Rectangle {
    id: lane

    signal record
    signal stopRecord

    objectName: "laneColumn"
    implicitWidth: 372
    color: Qt.alpha(Proto.ink, 0.03)

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8

        TextField {
            id: search
            objectName: "lane.search"
            Layout.fillWidth: true
            text: AppState.query
            color: Proto.ink
            font: Proto.sans(12)
            background: Rectangle {
                radius: 4
                color: Qt.alpha(Proto.ink, search.activeFocus ? 0.1 : 0.06)
            }
            onTextEdited: AppState.query = text
            // The root state's request to focus the search, consumed here.
            Connections {
                target: AppState
                function onSearchFocusedChanged() {
                    if (!AppState.searchFocused)
                        return;
                    search.forceActiveFocus();
                    AppState.searchFocused = false;
                }
            }
        }
        ListView {
            id: list
            objectName: "lane.list"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 2
            model: AppState.items

            delegate: ProtoButton {
                id: row

                required property var modelData
                required property int index

                objectName: "lane.row." + index
                width: ListView.view.width
                implicitHeight: 44
                pressScale: 1
                onClicked: AppState.selected = modelData.id

                Rectangle {
                    anchors.fill: parent
                    radius: 4
                    color: AppState.currentID === row.modelData.id ? Qt.alpha(Proto.ink, 0.1)
                                                                   : row.hovered ? Qt.alpha(Proto.ink, 0.05) : "transparent"

                    Column {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.margins: 10
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2

                        Text {
                            width: parent.width
                            elide: Text.ElideRight
                            text: row.modelData.title
                            color: Proto.ink
                            font: Proto.sans(13, Font.Medium)
                        }
                        Text {
                            width: parent.width
                            elide: Text.ElideRight
                            text: row.modelData.hit !== "" ? row.modelData.hit : row.modelData.when + "  " + row.modelData.duration
                            color: Proto.ink3
                            font: Proto.sans(11)
                        }
                    }
                }
            }
        }
    }
}
