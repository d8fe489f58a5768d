import QtQuick
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The compact recording strip: the dot, the assistant's peek or the wordmark, the clock, the
// unread badge, the pause mark, the live-context chip, the level wave, the commands and, when it
// toggles the panel, the panel toggle. A tap anywhere on a toggling strip also toggles.
Item {
    id: strip

    property bool wide: true
    property bool togglesPanel: false

    // Which items show: the rules live in WidgetViews, read again when what they read changes.
    readonly property var items: Reread.after([RecordingState.isRecording, RecordingState.isPaused, ProcessingState.active,
                                               WidgetController.agentPeek, WidgetController.agentUnread, WidgetLayout.mode,
                                               WidgetController.liveConsent.isAllowed],
                                              WidgetViews.compactItems(togglesPanel))

    function toggle() {
        WidgetController.toggle();
        AppState.tapSound("timeline_day_open");
    }

    implicitWidth: row.implicitWidth + 32
    implicitHeight: 44

    TapHandler {
        enabled: strip.togglesPanel
        onTapped: strip.toggle()
    }

    RowLayout {
        id: row

        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 12

        RecordingDot {
            objectName: "widget.compact.dot"
            Layout.alignment: Qt.AlignVCenter
            Layout.preferredWidth: 8
            Layout.preferredHeight: 8
            active: strip.items.dotActive
            pausedColor: Proto.ink3
            accent: Proto.trim
        }
        Text {
            objectName: "widget.compact.peek"
            visible: strip.items.peek
            Layout.alignment: Qt.AlignVCenter
            Layout.preferredWidth: 210
            text: WidgetController.agentPeek
            textFormat: Text.PlainText
            font: Proto.sans(13, Font.Medium)
            color: Proto.ink
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            objectName: "widget.compact.wordmark"
            visible: strip.items.wordmark
            Layout.alignment: Qt.AlignVCenter
            text: "SORVEL"
            font: SorvelDesign.tracked(Proto.sans(11, Font.DemiBold), 2.4)
            color: Proto.ink2
        }
        Text {
            objectName: "widget.compact.clock"
            visible: strip.items.clock
            Layout.alignment: Qt.AlignVCenter
            text: RecordingState.clock
            font: Proto.sans(15, Font.Medium)
            color: Proto.ink
            opacity: strip.items.wordmark ? 0.42 : 1
        }
        UnreadPulse {
            visible: strip.items.unread
            Layout.alignment: Qt.AlignVCenter
            count: WidgetController.agentUnread
        }
        Text {
            objectName: "widget.compact.paused"
            visible: strip.items.paused
            Layout.alignment: Qt.AlignVCenter
            text: "ПАУЗА"
            font: SorvelDesign.tracked(Proto.sans(9, Font.DemiBold), 1.6)
            color: Proto.ink3
        }
        ProtoButton {
            objectName: "widget.compact.live"
            visible: strip.items.liveChip
            Layout.alignment: Qt.AlignVCenter
            pressScale: 0.94
            leftPadding: 8
            rightPadding: 8
            implicitHeight: 24
            Accessible.name: "AI"
            onClicked: WidgetController.liveConsent.withdraw()
            background: Rectangle {
                radius: height / 2
                color: Qt.alpha(Proto.trim, 0.16)
            }
            Tip {
                text: "AI видит текущий разговор · нажми, чтобы выключить"
                edge: "bottom"
            }
            Row {
                anchors.centerIn: parent
                spacing: 4
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 6
                    height: 6
                    radius: 3
                    color: Proto.trim
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "AI"
                    font: SorvelDesign.tracked(Proto.sans(10, Font.DemiBold), 0.8)
                    color: Proto.ink
                }
                SymbolImage {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "xmark"
                    pointSize: 8
                    weight: Font.Bold
                    color: Proto.ink
                }
            }
        }
        MiniWave {
            objectName: "widget.compact.wave"
            visible: strip.items.wave
            Layout.alignment: Qt.AlignVCenter
            Layout.preferredWidth: 74
            Layout.preferredHeight: 16
            mode: "recording"
            recording: RecordingState.isRecording
            paused: RecordingState.isPaused
            microphoneSource: AppState.recordingMicrophone
            systemSource: AppState.recordingSystem
            tint: RecordingSetup.sourceTint
        }
        Item {
            visible: strip.items.spacer
            Layout.fillWidth: true
            Layout.minimumWidth: 8
        }
        WidgetButton {
            objectName: "widget.compact.pause"
            visible: strip.items.pauseAndStop
            Layout.alignment: Qt.AlignVCenter
            symbol: strip.items.pauseSymbol
            Accessible.name: RecordingState.isPaused ? "Продолжить запись" : "Приостановить запись"
            onClicked: AppState.togglePause()
        }
        WidgetButton {
            objectName: "widget.compact.stop"
            visible: strip.items.pauseAndStop
            Layout.alignment: Qt.AlignVCenter
            symbol: "stop.fill"
            filled: true
            Accessible.name: "Остановить запись"
            onClicked: AppState.stopRecording()
        }
        WidgetProgress {
            visible: strip.items.progress
            Layout.alignment: Qt.AlignVCenter
        }
        WidgetButton {
            objectName: "widget.compact.record"
            visible: strip.items.record
            Layout.alignment: Qt.AlignVCenter
            symbol: "record.circle"
            filled: true
            accent: true
            Accessible.name: "Записать"
            onClicked: AppState.recordEverything()
        }
        WidgetButton {
            objectName: "widget.compact.toggle"
            visible: strip.items.toggle
            Layout.alignment: Qt.AlignVCenter
            symbol: strip.items.toggleSymbol
            tip: strip.items.toggleTip
            Accessible.name: strip.items.toggleTip
            onClicked: strip.toggle()
        }
    }
}
