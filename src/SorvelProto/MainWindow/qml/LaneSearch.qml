import QtQuick
import Sorvel.DesignSystem
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Sorvel.Proto
import Sorvel.Proto.Design

// The lane's search field: it edits AppState.query, takes the focus when asked through
// AppState.searchFocused (and clears the request), and on Escape clears the text first, then
// gives the focus up.
Item {
    id: search

    readonly property alias field: field

    implicitHeight: 42 + 46

    function takeRequest() {
        if (!AppState.searchFocused)
            return;
        field.forceActiveFocus();
        AppState.searchFocused = false;
    }

    function clear() {
        AppState.query = "";
        AppState.searchFocused = false;
    }

    Connections {
        target: AppState
        function onSearchFocusedChanged() {
            search.takeRequest();
        }
    }
    // A request made while the lane was being put on screen (Ctrl+F from another section).
    Component.onCompleted: Qt.callLater(takeRequest)

    RowLayout {
        x: 20
        y: 42
        width: parent.width - 40
        height: 46
        spacing: 9

        TourAnchor {
            name: "search"
        }

        SymbolImage {
            Layout.alignment: Qt.AlignVCenter
            name: "magnifyingglass"
            pointSize: 12
            weight: Font.Medium
            color: Proto.onLane2
        }
        TextField {
            id: field
            objectName: "lane.search"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            padding: 0
            background: null
            text: AppState.query
            placeholderText: "Поиск по записям и заметкам"
            placeholderTextColor: Proto.onLane3
            color: Proto.laneText
            selectionColor: Qt.alpha(Proto.laneText, 0.3)
            font: Proto.sans(13)
            onTextEdited: AppState.query = text
            Keys.onEscapePressed: event => {
                if (AppState.query !== "")
                    search.clear();
                else
                    field.focus = false;
                event.accepted = true;
            }
        }
        ProtoButton {
            objectName: "lane.search.clear"
            visible: AppState.query !== ""
            Layout.alignment: Qt.AlignVCenter
            pressScale: 0.9
            implicitWidth: 16
            implicitHeight: 16
            Accessible.name: "Очистить"
            onClicked: search.clear()

            SymbolImage {
                anchors.centerIn: parent
                name: "xmark.circle.fill"
                pointSize: 12
                color: Proto.onLane3
            }
            Tip {
                text: "Очистить"
                edge: "bottom"
            }
        }
    }
}
