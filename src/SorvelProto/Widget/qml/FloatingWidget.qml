import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The floating form's canvas, 1080 × 1440 with its centre on the widget's anchor: the logo handle
// at the centre and, while the widget is open, the dark card growing towards the side with room,
// its footer of recording controls beside the handle and the compact pane (or the dialogue) beyond.
Item {
    id: widget

    readonly property size shown: WidgetLayout.visibleSize
    readonly property bool collapsed: WidgetLayout.mode === "collapsed"
    readonly property bool chat: WidgetLayout.mode === "chat"
    readonly property bool recording: RecordingState.isRecording
    // The card in canvas coordinates, y up (the controller masks the same rectangle).
    readonly property rect card: {
        const w = shown.width, h = shown.height;
        if (w === 44 && h === 44)
            return Qt.rect(518, 698, 44, 44);
        return Qt.rect(WidgetLayout.growsLeft ? 566 - w : 514, WidgetLayout.growsUp ? 694 : 746 - h, w, h);
    }
    readonly property int motion: SorvelDesign.reduceMotion ? 100 : 420
    readonly property bool savingRecord: WidgetLayout.page === "saved" && WidgetLayout.savedRecord === undefined

    width: 1080
    height: 1440

    Shortcut {
        sequence: "Escape"
        onActivated: {
            if (WidgetLayout.scopeOpen)
                WidgetLayout.scopeOpen = false;
            else
                WidgetController.setModeName("collapsed");
        }
    }

    // ---- The card ----
    Item {
        id: panel

        objectName: "widget.card"
        x: widget.card.x
        y: widget.height - widget.card.y - widget.card.height
        width: widget.card.width
        height: widget.card.height
        opacity: widget.collapsed ? 0 : 1
        enabled: !widget.collapsed
        visible: opacity > 0

        Behavior on opacity {
            NumberAnimation {
                duration: widget.motion
                easing.type: Easing.OutCubic
            }
        }

        Rectangle {
            anchors.fill: parent
            radius: 20
            color: Proto.nav
            border.color: Qt.alpha(Proto.ink, 0.18)
            border.width: 1
        }

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            Loader {
                Layout.fillWidth: true
                Layout.preferredHeight: 52
                visible: !WidgetLayout.growsUp
                active: visible
                sourceComponent: footerComponent
            }
            Hair {
                visible: !WidgetLayout.growsUp
                Layout.fillWidth: true
                color: Proto.hair
            }
            Item {
                id: content
                Layout.fillWidth: true
                Layout.preferredHeight: Math.max(0, widget.shown.height - 53)
                clip: true

                FloatingDialogue {
                    width: WidgetLayout.chatSize.width
                    height: WidgetLayout.chatSize.height - 53
                    opacity: widget.chat ? 1 : 0
                    enabled: widget.chat
                    visible: opacity > 0
                }
                Flickable {
                    id: compactPane
                    objectName: "widget.compactPane"
                    width: 340
                    height: Math.max(0, WidgetLayout.compactHeight - 53)
                    contentWidth: 340
                    contentHeight: compactContent.implicitHeight
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    opacity: widget.chat ? 0 : 1
                    enabled: WidgetLayout.mode === "compact"
                    ScrollBar.vertical: ScrollBar {}

                    ColumnLayout {
                        id: compactContent
                        width: 340
                        spacing: 0

                        // The measured height, footer and hairline included, sizes the card.
                        onImplicitHeightChanged: Qt.callLater(() => WidgetController.updateCompactHeight(implicitHeight + 53))
                        Component.onCompleted: Qt.callLater(() => WidgetController.updateCompactHeight(implicitHeight + 53))

                        CallOffer {
                            visible: WidgetController.callOffering
                            Layout.margins: 14
                        }
                        Loader {
                            visible: !WidgetController.callOffering
                            Layout.fillWidth: true
                            Layout.leftMargin: 14
                            Layout.rightMargin: 14
                            Layout.topMargin: WidgetLayout.page === "search" ? 0 : 14
                            Layout.bottomMargin: WidgetLayout.page === "search" ? 0 : 12
                            sourceComponent: {
                                switch (WidgetLayout.page) {
                                case "record":
                                    return recordPane;
                                case "saved":
                                    return savedPane;
                                case "moment":
                                    return momentPane;
                                default:
                                    return searchPane;
                                }
                            }
                        }
                        WidgetCaptureReceipt {
                            objectName: "widget.receipt"
                            visible: !WidgetController.callOffering && RecordingState.hasShot
                            Layout.fillWidth: true
                            Layout.leftMargin: 14
                            Layout.rightMargin: 14
                            Layout.topMargin: 8
                            Layout.bottomMargin: 8
                        }
                    }
                }
            }
            Hair {
                visible: WidgetLayout.growsUp
                Layout.fillWidth: true
                color: Proto.hair
            }
            Loader {
                Layout.fillWidth: true
                Layout.preferredHeight: 52
                visible: WidgetLayout.growsUp
                active: visible
                sourceComponent: footerComponent
            }
        }
    }

    // ---- The handle, on the anchor ----
    WidgetLogoHandle {
        x: 540 - width / 2
        y: 720 - height / 2
    }

    // The compact pane's pages.
    Component {
        id: recordPane
        WidgetRecordPage {}
    }
    Component {
        id: savedPane
        WidgetSavedPage {}
    }
    Component {
        id: momentPane
        WidgetMomentPage {}
    }
    Component {
        id: searchPane
        WidgetSearchPage {}
    }

    // ---- The footer: the recording's controls beside the handle ----
    Component {
        id: footerComponent

        RowLayout {
            spacing: 6

            Item {
                Layout.preferredWidth: WidgetLayout.growsLeft ? (widget.chat ? 18 : 10) : 57
            }
            // While recording.
            Rectangle {
                visible: widget.recording
                Layout.preferredWidth: 5
                Layout.preferredHeight: 5
                radius: 2.5
                color: Proto.trim
                opacity: RecordingState.isPaused ? 0.35 : 1
            }
            Text {
                objectName: "widget.footer.clock"
                visible: widget.recording
                text: RecordingState.isPaused ? "Пауза" : RecordingState.clock
                font: Proto.sans(13, Font.Medium)
                color: Proto.ink
            }
            MiniWave {
                visible: widget.recording && widget.chat
                Layout.preferredWidth: 60
                Layout.preferredHeight: 16
                opacity: 0.75
                mode: "recording"
                recording: RecordingState.isRecording
                paused: RecordingState.isPaused
                microphoneSource: AppState.recordingMicrophone
                systemSource: AppState.recordingSystem
                tint: RecordingSetup.sourceTint
            }
            // While not recording.
            ProtoButton {
                objectName: "widget.footer.start"
                visible: !widget.recording
                enabled: !widget.savingRecord
                opacity: enabled ? 1 : 0.6
                pressScale: 0.97
                leftPadding: 12
                rightPadding: 12
                implicitHeight: 32
                Accessible.name: startTitle.text
                onClicked: AppState.recordEverything()
                background: Rectangle {
                    radius: 8
                    color: Qt.alpha(Proto.trim, 0.88)
                }
                Row {
                    anchors.centerIn: parent
                    spacing: 7
                    SymbolImage {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "play.fill"
                        pointSize: 12
                        color: Proto.onLight
                    }
                    Text {
                        id: startTitle
                        objectName: "widget.footer.startTitle"
                        anchors.verticalCenter: parent.verticalCenter
                        text: widget.savingRecord ? "СОХРАНЯЮ ЗАПИСЬ…" : "НАЧАТЬ ЗАПИСЬ"
                        font: SorvelDesign.tracked(Proto.sans(11, Font.DemiBold), 1.4)
                        color: Proto.onLight
                    }
                }
            }
            Item {
                Layout.fillWidth: true
            }
            WidgetButton {
                objectName: "widget.footer.page"
                visible: widget.recording
                size: 32
                symbol: widget.chat || WidgetLayout.page === "search" ? "bookmark.fill" : "magnifyingglass"
                enabled: !(widget.chat && RecordingState.isPaused)
                Accessible.name: widget.chat ? "Отметить момент"
                               : WidgetLayout.page === "search" ? "К отметке момента" : "Найти в записях"
                onClicked: {
                    if (widget.chat)
                        RecordingState.mark();
                    else
                        WidgetLayout.page = WidgetLayout.page === "search" ? "record" : "search";
                }
            }
            WidgetButton {
                objectName: "widget.footer.shot"
                visible: widget.recording
                size: 32
                symbol: "camera.viewfinder"
                enabled: !RecordingState.isPaused && !RecordingState.shotBusy
                Accessible.name: "Снимок в транскрипт"
                onClicked: WidgetController.shoot()
            }
            WidgetButton {
                objectName: "widget.footer.pause"
                visible: widget.recording
                size: 32
                symbol: RecordingState.isPaused ? "play.fill" : "pause.fill"
                Accessible.name: RecordingState.isPaused ? "Продолжить запись" : "Приостановить запись"
                onClicked: AppState.togglePause()
            }
            WidgetButton {
                objectName: "widget.footer.stop"
                visible: widget.recording
                size: 32
                symbol: "stop.fill"
                filled: true
                Accessible.name: "Остановить запись"
                onClicked: AppState.stopRecording()
            }
            WidgetButton {
                objectName: "widget.footer.search"
                visible: !widget.recording && WidgetLayout.page !== "search" && !widget.chat
                size: 32
                symbol: "magnifyingglass"
                Accessible.name: "Найти в записях"
                onClicked: WidgetLayout.page = "search"
            }
            Item {
                Layout.preferredWidth: WidgetLayout.growsLeft ? 57 : (widget.chat ? 18 : 10)
            }
        }
    }
}
