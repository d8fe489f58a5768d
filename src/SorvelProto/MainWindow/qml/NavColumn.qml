import QtQuick
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Journal
import Sorvel.Proto.Design

// The navigation column: the sections and the library's filters with their counts, the bell,
// the appearance button and the collapse toggle; replaced by the main window views.
Rectangle {
    id: column

    // The root's layout, which names the sections.
    property RootLayout layout
    // The root's palette action.
    signal palette

    objectName: "navColumn"
    implicitWidth: AppState.navigationCollapsed ? 80 : 160
    color: Proto.nav

    component NavRow: ProtoButton {
        id: row

        property string title
        property string tip
        property bool current
        property int count: -1

        Layout.fillWidth: true
        implicitHeight: 30

        Rectangle {
            anchors.fill: parent
            radius: 4
            color: row.current ? Qt.alpha(Proto.ink, 0.1) : row.hovered ? Qt.alpha(Proto.ink, 0.05) : "transparent"

            Text {
                anchors.left: parent.left
                anchors.right: count.left
                anchors.leftMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                elide: Text.ElideRight
                text: row.title
                color: row.current ? Proto.ink : Proto.ink2
                font: Proto.sans(12, row.current ? Font.Medium : Font.Normal)
            }
            Text {
                id: count
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                visible: row.count >= 0
                text: row.count
                color: Proto.ink3
                font: Proto.sans(10)
            }
        }
        Tip {
            text: row.tip
            edge: "trailing"
        }
    }

    component IconRow: IconButton {
        Layout.alignment: Qt.AlignLeft
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 10
        spacing: 2

        Text {
            Layout.bottomMargin: 14
            text: "SORVEL"
            color: Proto.ink
            font: SorvelDesign.tracked(Proto.sans(12, Font.DemiBold), 2)
        }
        NavRow {
            objectName: "nav.add"
            title: column.layout ? column.layout.routeLabel("add") : ""
            tip: column.layout ? column.layout.routeTooltip("add") : ""
            current: AppState.route === "add"
            onClicked: AppState.show("add")
        }
        Repeater {
            model: ["all", "recordings", "notes", "favourites"]

            NavRow {
                required property string modelData
                objectName: "nav." + modelData
                title: column.layout ? column.layout.filterLabel(modelData) : ""
                tip: column.layout ? column.layout.filterTooltip(modelData) : ""
                current: AppState.route === "library" && AppState.filter === modelData
                count: {
                    void AppState.items;
                    return AppState.filterCount(modelData);
                }
                onClicked: {
                    AppState.filter = modelData;
                    AppState.show("library");
                }
            }
        }
        Repeater {
            model: ["tasks", "chats", "settings"]

            NavRow {
                required property string modelData
                objectName: "nav." + modelData
                title: column.layout ? column.layout.routeLabel(modelData) : ""
                tip: column.layout ? column.layout.routeTooltip(modelData) : ""
                current: AppState.route === modelData
                onClicked: AppState.show(modelData)
            }
        }
        Item {
            Layout.fillHeight: true
        }
        // Two to a row while the column is collapsed.
        GridLayout {
            columns: AppState.navigationCollapsed ? 2 : 4
            columnSpacing: 4
            rowSpacing: 4

            IconRow {
                objectName: "nav.notices"
                name: "bell"
                onClicked: NoticeCenter.open = !NoticeCenter.open

                Rectangle {
                    visible: NoticeCenter.unreadCount > 0
                    anchors.top: parent.top
                    anchors.right: parent.right
                    width: Math.max(14, unread.implicitWidth + 6)
                    height: 14
                    radius: 7
                    color: Proto.trim

                    Text {
                        id: unread
                        anchors.centerIn: parent
                        text: NoticeCenter.unreadCount
                        color: "white"
                        font: Proto.sans(9, Font.DemiBold)
                    }
                }
            }
            // Stands for the support panel's problem-report entry until the panel exists.
            IconRow {
                objectName: "nav.support"
                name: "exclamationmark.bubble"
                onClicked: {
                    ProblemReport.result = "";
                    ProblemReport.open = true;
                }
            }
            IconRow {
                objectName: "nav.palette"
                name: "paintpalette"
                onClicked: column.palette()
            }
            IconRow {
                objectName: "nav.collapse"
                name: "sidebar.left"
                onClicked: AppState.navigationCollapsed = !AppState.navigationCollapsed
            }
        }
    }
}
