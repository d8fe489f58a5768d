import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The sidebar: the product mark, Home, the three library lists, Tasks and the chat, the update
// offer, and the tool buttons (settings, support, notices, search, theme, collapse). Expanded it is
// 160 points wide with text rows; collapsed, 80 with icons whose tooltips carry the text. It
// draws in the fixed colours whatever the theme. NavModel decides; this lays out.
Rectangle {
    id: column

    // The root's theme action.
    signal palette

    readonly property bool collapsed: AppState.navigationCollapsed
    readonly property string toolTipEdge: collapsed ? "trailing" : "top"

    objectName: "navColumn"
    implicitWidth: collapsed ? 80 : 160
    color: Proto.nav

    NavModel {
        id: nav
    }

    component Entry: Item {
        id: entry

        property var modelData

        objectName: "nav." + modelData.key
        implicitWidth: column.collapsed ? 80 : 160
        implicitHeight: column.collapsed ? 38 : big.implicitHeight
        Accessible.ignored: true

        function click() {
            nav.activate(modelData.key);
        }

        TourAnchor {
            name: ({
                    "add": "add",
                    "recordings": "recordings",
                    "chats": "ask",
                    "tasks": "tasks"
                })[entry.modelData.key] || ""
        }

        NavIcon {
            visible: column.collapsed
            anchors.horizontalCenter: parent.horizontalCenter
            name: entry.modelData.systemIcon
            designIcon: entry.modelData.systemIcon === "" ? entry.modelData.designIcon : ""
            textMark: entry.modelData.textMark
            hint: entry.modelData.collapsedHint
            tipEdge: "trailing"
            active: entry.modelData.active
            recording: entry.modelData.recording
            recordingPaused: entry.modelData.paused
            onClicked: entry.click()
        }
        BigNavRow {
            id: big
            visible: !column.collapsed
            width: 160
            title: entry.modelData.title
            count: entry.modelData.count
            isActive: entry.modelData.active
            accent: entry.modelData.accent
            recording: entry.modelData.recording
            recordingPaused: entry.modelData.paused
            hint: entry.modelData.hint
            onClicked: entry.click()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.leftMargin: column.collapsed ? 29 : 18
            Layout.topMargin: 46
            Layout.bottomMargin: column.collapsed ? 14 : 24
            spacing: 8

            SorvelLogo {
                size: 22
                color: Proto.ink
                markOnly: true
            }
            Text {
                visible: !column.collapsed
                text: "SORVEL"
                color: Proto.ink
                font: SorvelDesign.tracked(Proto.sans(14, Font.DemiBold), 2.2)
            }
        }
        Entry {
            modelData: nav.entries[0]
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            Layout.topMargin: 14
            Layout.bottomMargin: 14
            implicitHeight: 1
            color: Proto.hair
        }
        // The entries change with a route, a count or the recording's clock each second; the
        // rows stay and only read their new values, so a press is never lost to a row made anew
        // under it. They stand in a Column of their own: a Repeater straight in the layout leaves
        // Qt 6.4's layout reading a delegate it has just destroyed during a layout pass.
        Column {
            Repeater {
                model: nav.entries.length - 1
                delegate: Entry {
                    required property int index

                    modelData: nav.entries[index + 1]
                }
            }
        }
        Item {
            Layout.fillHeight: true
            Layout.minimumHeight: column.collapsed ? 0 : 24
        }
        // The self-update's offer; nothing until a verified update waits.
        UpdateOfferSlot {
            Layout.fillWidth: true
            Layout.minimumHeight: implicitHeight
            compact: column.collapsed
        }
        GridLayout {
            Layout.leftMargin: column.collapsed ? 0 : 12
            Layout.bottomMargin: column.collapsed ? 8 : 14
            Layout.preferredWidth: column.collapsed ? 80 : -1
            columns: column.collapsed ? 1 : 3
            rowSpacing: column.collapsed ? 0 : 2
            columnSpacing: 0

            NavIcon {
                objectName: "nav.settings"
                Layout.alignment: Qt.AlignHCenter
                name: "gearshape"
                hint: "Настройки"
                shortcut: "Ctrl+,"
                tipEdge: column.toolTipEdge
                active: AppState.route === "settings"
                onClicked: nav.clickSettings()

                TourAnchor {
                    name: "settings"
                }
            }
            NavIcon {
                id: supportButton
                objectName: "nav.support"
                Layout.alignment: Qt.AlignHCenter
                name: "lifepreserver"
                hint: "Поддержка и тариф"
                tipEdge: column.toolTipEdge
                active: nav.supportOpen
                onClicked: nav.clickSupport()

                Popup {
                    id: support
                    // Beside the collapsed column, above the expanded one's button.
                    x: column.collapsed ? supportButton.width + 8 : 0
                    y: column.collapsed ? Math.min(0, supportButton.height - height) : -height - 8
                    padding: 0
                    background: null
                    // It takes the keys while open and gives them back when it closes.
                    focus: true
                    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
                    onClosed: nav.supportOpen = false

                    SupportPanel {
                        onClose: nav.supportOpen = false
                    }
                }
                Connections {
                    target: nav
                    function onSupportOpenChanged() {
                        if (nav.supportOpen)
                            support.open();
                        else
                            support.close();
                    }
                }
            }
            NavIcon {
                objectName: "nav.notices"
                Layout.alignment: Qt.AlignHCenter
                name: "bell"
                hint: "Уведомления"
                tipEdge: column.toolTipEdge
                active: NoticeCenter.open
                badge: NoticeCenter.unreadCount
                onClicked: nav.clickNotices()
            }
            NavIcon {
                objectName: "nav.search"
                Layout.alignment: Qt.AlignHCenter
                name: "magnifyingglass"
                hint: "Поиск по всем материалам"
                shortcut: "Ctrl+F"
                tipEdge: column.toolTipEdge
                active: SearchState.open
                onClicked: nav.clickSearch()
            }
            ProtoButton {
                id: themeButton
                objectName: "nav.palette"
                Layout.alignment: Qt.AlignHCenter
                pressScale: 1
                implicitWidth: 44
                implicitHeight: 44
                Accessible.name: "Внешний вид"
                Accessible.selected: AppState.themeBarOpen
                onClicked: {
                    nav.clickTheme();
                    column.palette();
                }

                Item {
                    width: 44
                    height: 44

                    Repeater {
                        model: [{
                                "fill": Proto.bg,
                                "dx": -5,
                                "dy": -3
                            }, {
                                "fill": Proto.laneCard,
                                "dx": 5,
                                "dy": -3
                            }, {
                                "fill": Proto.ink2,
                                "dx": 0,
                                "dy": 5
                            }]
                        delegate: Rectangle {
                            required property var modelData
                            x: 22 + modelData.dx - 4.5
                            y: 22 + modelData.dy - 4.5
                            width: 9
                            height: 9
                            radius: 4.5
                            color: modelData.fill
                        }
                    }
                }
                Tip {
                    text: "Внешний вид: выбрать цветовую тему"
                    edge: column.toolTipEdge
                }
            }
            NavIcon {
                objectName: "nav.collapse"
                Layout.alignment: Qt.AlignHCenter
                name: column.collapsed ? "chevron.right" : "chevron.left"
                hint: column.collapsed ? "Развернуть боковую панель" : "Свернуть боковую панель до значков"
                tipEdge: column.toolTipEdge
                onClicked: nav.clickCollapse()
            }
        }
    }
}
