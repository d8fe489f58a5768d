import QtQuick
import QtQuick.Layouts
import Sorvel.Proto
import Sorvel.Proto.Design

// The working phase's window: the navigation column, then the work area of spine, lane and
// detail by route, with the popovers, notices, confirmation and sheets laid over them. RootLayout
// decides; this lays out.
FocusScope {
    id: root

    objectName: "protoRoot"
    focus: true

    RootLayout {
        id: rootLayout
    }

    Keys.onPressed: event => {
        if (rootLayout.handleKey(event.key, root.Window.activeFocusItem))
            event.accepted = true;
    }
    Keys.onEscapePressed: rootLayout.closePopovers()

    Rectangle {
        anchors.fill: parent
        color: Proto.read
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        NavColumn {
            Layout.fillHeight: true
            Layout.preferredWidth: implicitWidth
            z: 1
            onPalette: rootLayout.palette()
        }
        Item {
            id: workArea
            objectName: "workArea"
            Layout.fillWidth: true
            Layout.fillHeight: true

            RowLayout {
                anchors.fill: parent
                spacing: 0
                enabled: !AppState.hotkeysOpen

                LaneSpine {
                    visible: rootLayout.spineShown
                    Layout.fillHeight: true
                    Layout.preferredWidth: implicitWidth
                    peeking: AppState.lanePeek
                    onTap: AppState.restoreLane()
                    onHover: hovering => rootLayout.hoverSpine(hovering)
                }
                SectionSlot {
                    id: laneSlot
                    objectName: "laneSlot"
                    visible: rootLayout.laneView !== ""
                    Layout.fillHeight: true
                    Layout.minimumWidth: 320
                    Layout.preferredWidth: 372
                    Layout.maximumWidth: 460
                    key: rootLayout.sectionKey
                    view: rootLayout.laneView
                    goingDown: rootLayout.goingDown
                    page: lanePage

                    HoverHandler {
                        onHoveredChanged: rootLayout.hoverLane(hovered)
                    }
                }
                SectionSlot {
                    id: detailSlot
                    objectName: "detailSlot"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    key: rootLayout.sectionKey
                    view: rootLayout.detailView
                    goingDown: rootLayout.goingDown
                    page: detailPage
                }
            }
        }
    }

    // The files of the views a slot's pages show, by view name: by file, so that a view is
    // loaded when it is first shown rather than with the window.
    readonly property var laneFiles: ({
            "laneColumn": "LaneColumn.qml",
            "notesTree": "NotesTree.qml",
            "monthPanel": "MonthPanel.qml",
            "chatList": "ChatListColumn.qml",
            "settingsColumn": "SettingsSectionColumn.qml",
            "adminColumn": "AdminSectionColumn.qml"
        })
    readonly property var detailFiles: ({
            "add": "AddScreen.qml",
            "recording": "RecordingScreen.qml",
            "processing": "ProcessingScreen.qml",
            "noteEditor": "NoteEditor.qml",
            "favouriteNote": "NoteEditor.qml",
            "detail": "DetailScreen.qml",
            "empty": "EmptyScreen.qml",
            "calendar": "CalendarScreen.qml",
            "chat": "ChatScreen.qml",
            "settings": "SettingsDetail.qml",
            "admin": "AdminDetail.qml"
        })
    function showPage(page, files) {
        const file = files[page.view];
        page.show(file ? Qt.resolvedUrl(file) : "", root.pageProperties(page.view));
    }
    // What a view made by file is made with.
    function pageProperties(view) {
        if (view === "processing")
            return {
                "state": ProcessingState
            };
        if (view === "chat")
            return {
                "chat": AppState.chat
            };
        return {};
    }
    // What a view made by file asks of the root.
    function connectPage(view, item) {
        switch (view) {
        case "laneColumn":
            item.record.connect(AppState.recordEverything);
            item.stopRecord.connect(AppState.stopRecording);
            break;
        case "monthPanel":
            item.today.connect(() => AppState.taskDay = CalendarData.currentDay());
            break;
        case "recording":
            item.stop.connect(AppState.stopRecording);
            break;
        case "processing":
            item.open.connect(rootLayout.openProcessed);
            break;
        case "chat":
            item.chat = Qt.binding(() => AppState.chat);
            break;
        }
    }

    Component {
        id: lanePage

        SectionPage {
            id: lane
            onViewChanged: root.showPage(lane, root.laneFiles)
            onLoaded: root.connectPage(view, item)
        }
    }
    Component {
        id: detailPage

        SectionPage {
            id: detail
            onViewChanged: root.showPage(detail, root.detailFiles)
            onLoaded: root.connectPage(view, item)
        }
    }

    // ---- Overlays, back to front ----

    Loader {
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 14
        active: !AuthState.online
        sourceComponent: OfflineBadge {}
    }

    // The popover layer takes the pointer only while something in it is open, so that a click
    // outside closes all and reaches nothing underneath, the menu bar above the shell included.
    // A panel of its own takes the keys while it is open, so Escape closes it wherever they were.
    FocusScope {
        id: popovers
        objectName: "popoverLayer"
        anchors.fill: parent
        enabled: rootLayout.popoversOpen
        visible: rootLayout.popoversOpen
        Keys.onEscapePressed: rootLayout.closePopovers()

        // How far the window's top lies above the layer's.
        property real windowTop: 0
        function takeKeys(opened) {
            if (!opened)
                return;
            windowTop = mapToItem(null, 0, 0).y;
            forceActiveFocus();
        }
        Connections {
            target: NoticeCenter
            function onOpenChanged() {
                popovers.takeKeys(NoticeCenter.open);
            }
        }
        Connections {
            target: AppState
            function onThemeBarOpenChanged() {
                popovers.takeKeys(AppState.themeBarOpen);
            }
        }

        MouseArea {
            objectName: "popoverLayer.outside"
            anchors.fill: parent
            anchors.topMargin: -popovers.windowTop
            onClicked: rootLayout.closePopovers()
        }
        Loader {
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            anchors.leftMargin: 62
            anchors.bottomMargin: 56
            active: NoticeCenter.open
            sourceComponent: NoticePanel {}
        }
        Loader {
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            active: AppState.themeBarOpen
            sourceComponent: ThemeBar {}
        }
    }

    Item {
        id: undoNotice
        objectName: "undoNotice"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        width: pill.implicitWidth
        height: pill.implicitHeight + 28
        readonly property bool shown: AppState.undoNotice !== ""
        // The text stays while the pill fades out.
        property string text
        opacity: shown ? 1 : 0
        visible: opacity > 0
        // Above the bars at the bottom of the record shown, never over its player; beside its
        // scroll hint, or above the hint's band when it would lie on the hint.
        readonly property real clearance: {
            const page = detailSlot.currentItem;
            const screen = page ? page.item : null;
            if (!screen || screen.bottomBars === undefined)
                return 0;
            const hintCentre = workArea.x + detailSlot.x + detailSlot.width / 2;
            const onHint = screen.hintBand > 0 && Math.abs(hintCentre - root.width / 2) < (width + 44) / 2 + 8;
            return screen.bottomBars + (onHint ? screen.hintBand : 0);
        }
        anchors.bottomMargin: clearance + (shown ? 0 : -8)

        Connections {
            target: AppState
            function onUndoNoticeChanged() {
                if (AppState.undoNotice !== "")
                    undoNotice.text = AppState.undoNotice;
            }
        }
        Behavior on opacity {
            NumberAnimation {
                duration: 200
                easing.type: Easing.OutCubic
            }
        }
        Behavior on anchors.bottomMargin {
            NumberAnimation {
                duration: 200
                easing.type: Easing.OutCubic
            }
        }
        UndoNotice {
            id: pill
            text: undoNotice.text
        }
        TapHandler {
            enabled: undoNotice.shown
            onTapped: rootLayout.dismissUndoNotice()
        }
    }

    // The shortcut editor, over the whole window while it is open.
    FadeLayer {
        anchors.fill: parent
        shown: AppState.hotkeysOpen
        fadeDuration: 160
        focus: shown
        sourceComponent: HotkeysSheet {
            onClose: AppState.hotkeysOpen = false
        }
    }
    FadeLayer {
        anchors.fill: parent
        shown: SearchState.open
        fadeDuration: 160
        focus: shown
        sourceComponent: SearchPopup {}
    }
    FadeLayer {
        anchors.fill: parent
        shown: AppState.appPickerOpen
        fadeDuration: 180
        sourceComponent: AppPickerPopup {
            onPick: {
                AppState.appPickerOpen = false;
                AppState.startRecording();
            }
            onClose: AppState.appPickerOpen = false
        }
    }
    Loader {
        anchors.fill: parent
        active: AppState.deletingID > 0
        focus: active
        // A menu popup that just closed leaves the focus on the window's root, outside this
        // scope: the card takes it back so that its Escape is seen.
        onLoaded: item.forceActiveFocus()
        sourceComponent: DeleteConfirm {
            title: AppState.deletingTitle
            consequence: AppState.deletingConsequence
            onDeleted: AppState.confirmDelete()
            onCancelled: AppState.cancelDelete()
        }
    }
    FadeLayer {
        anchors.fill: parent
        shown: Tour.active
        fadeDuration: 200
        sourceComponent: TourOverlay {}
    }
    ShotViewer {}
    // The explanation before the first addition to the AI memory.
    MemoryGate {}
}
