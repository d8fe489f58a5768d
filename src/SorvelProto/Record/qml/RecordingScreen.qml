import QtQuick
import QtQuick.Controls.Basic
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The page of a running or paused meeting recording: its state, the clock, the live line of the
// microphone, the sources recorded, the four recording actions and the widget's form.
Rectangle {
    id: screen

    objectName: "recordingScreen"
    color: Proto.read

    // The stop action: the root view's AppState.stopRecording, which plays the one stop sound.
    signal stop

    // While it shows, a recording may begin or runs: the sinks' monitors are kept open.
    property bool keepsMonitors: false
    function keepMonitors(keep) {
        if (keep === keepsMonitors)
            return;
        keepsMonitors = keep;
        RecordingSetup.pageShown(keep);
    }
    onVisibleChanged: keepMonitors(visible)
    Component.onDestruction: keepMonitors(false)
    Component.onCompleted: {
        WidgetController.startClock();
        keepMonitors(visible);
        RecordingSetup.refreshMicrophone();
    }

    Column {
        anchors.centerIn: parent
        width: parent.width

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8

            Rectangle {
                id: dot
                anchors.verticalCenter: parent.verticalCenter
                width: 8
                height: 8
                radius: 4
                color: RecordingState.isPaused ? Proto.ink3 : Proto.trim

                // To 0.35 and back every 1.4 s, easing in and out; a pause lets the breath under
                // way end. On the frame tick, with the line: nothing here asks for a frame of its own.
                SorvelFrameTick {
                    running: !RecordingState.isPaused
                    period: 1.4
                    onTicked: dot.opacity = 0.675 + 0.325 * Math.cos(2 * Math.PI * elapsed / period)
                }
            }
            Text {
                objectName: "recordingScreen.status"
                text: RecordingState.isPaused ? "ЗАПИСЬ НА ПАУЗЕ" : "ИДЁТ ЗАПИСЬ"
                font: SorvelDesign.tracked(Proto.sans(10, Font.DemiBold), 2.6)
                color: Proto.ink2
            }
        }

        Item {
            width: 1
            height: 4
        }

        // Every character in a cell of its own: digits take the width of the widest digit, so
        // the clock never shifts as it counts.
        Row {
            id: clock

            objectName: "recordingScreen.clock"
            readonly property string text: RecordingState.clock
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: -1

            FontMetrics {
                id: clockMetrics
                font: Proto.sans(80)
            }
            readonly property real digitWidth: {
                let widest = 0;
                for (let d = 0; d <= 9; ++d)
                    widest = Math.max(widest, clockMetrics.advanceWidth(String(d)));
                return widest;
            }

            Repeater {
                model: clock.text.length
                Text {
                    required property int index
                    readonly property string character: clock.text.charAt(index)
                    width: character >= "0" && character <= "9" ? clock.digitWidth
                                                                : clockMetrics.advanceWidth(character)
                    horizontalAlignment: Text.AlignHCenter
                    text: character
                    font: Proto.sans(80)
                    color: Proto.ink
                }
            }
        }

        Text {
            objectName: "recordingScreen.startNotice"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: text.length > 0
            width: Math.min(implicitWidth, parent.width - 48)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: RecordingState.startNotice
            font: Proto.sans(12)
            color: Proto.ink3
        }

        Item {
            width: 1
            height: 18
        }

        LiveWave {
            id: wave

            objectName: "recordingScreen.wave"
            width: parent.width
            height: 120
            followLevels: true
            recording: RecordingState.isRecording
            paused: RecordingState.isPaused
            microphoneSource: AppState.recordingMicrophone
            systemSource: AppState.recordingSystem
            tint: RecordingSetup.sourceTint

            // At most 30 redraws a second, none while nothing moves.
            SorvelFrameTick {
                running: wave.animates && wave.visible
                onTicked: wave.update()
            }
        }

        Item {
            width: 1
            height: 26
        }

        Row {
            objectName: "recordingScreen.sources"
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 22

            Repeater {
                model: RecordingSetup.activeTags

                Row {
                    id: tag

                    required property var modelData
                    required property int index

                    objectName: "recordingScreen.source." + modelData.id
                    spacing: 22

                    Rectangle {
                        visible: tag.index > 0
                        anchors.verticalCenter: parent.verticalCenter
                        width: 1
                        height: 22
                        color: Proto.hair
                    }
                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 9

                        VoicePip {
                            anchors.verticalCenter: parent.verticalCenter
                            color: tag.modelData.id === 0 ? "#FFFFFF" : Qt.rgba(1, 1, 1, 0.72)
                        }
                        Column {
                            spacing: 2

                            Text {
                                text: tag.modelData.title
                                font: Proto.sans(13, Font.Medium)
                                color: Proto.ink
                            }
                            Text {
                                objectName: "recordingScreen.source." + tag.modelData.id + ".detail"
                                text: tag.modelData.detail
                                font: Proto.sans(11)
                                color: Proto.ink3
                            }
                        }
                    }
                }
            }
        }

        Item {
            width: 1
            height: 14
            visible: wave.meterWarning !== ""
        }
        Row {
            objectName: "recordingScreen.meterWarning"
            visible: wave.meterWarning !== ""
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 7

            SorvelIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: wave.meterWarning === "permissionDenied" ? "mic.slash" : "waveform.slash"
                size: 11
                color: Proto.trim
            }
            Text {
                text: wave.meterWarning === "permissionDenied"
                      ? "Микрофон не разрешён — линия не двигается. Разрешение выдаётся в настройках компьютера."
                      : "Индикатор микрофона недоступен — запись продолжается, линия не двигается."
                font: Proto.sans(12)
                color: Proto.trim
            }
        }

        Item {
            width: 1
            height: 34
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8

            RecordAction {
                objectName: "recordingScreen.stop"
                title: "Остановить"
                filled: true
                onClicked: screen.stop()
            }
            RecordAction {
                objectName: "recordingScreen.pause"
                title: RecordingState.isPaused ? "Продолжить" : "Пауза"
                onClicked: AppState.togglePause()
            }
            RecordAction {
                objectName: "recordingScreen.mark"
                title: "Важное"
                onClicked: {
                    RecordingState.mark();
                    AppState.tapSound("tap_chirp");
                }
            }
            RecordAction {
                objectName: "recordingScreen.shot"
                title: "Скриншот"
                onClicked: {
                    AppState.screenshot();
                    AppState.tapSound("tap_chirp");
                }
            }
        }

        // What the marks and screenshots came to, so a press shows it was taken. The line keeps
        // its height when empty, so the page does not move under the pointer at the first one: a
        // column leaves out an item of no width, so the line is as wide as the page.
        Item {
            width: 1
            height: 14
        }
        Item {
            objectName: "recordingScreen.taken"
            width: parent.width
            height: 34

            Row {
                id: taken
                anchors.centerIn: parent
                spacing: 18

                Text {
                    objectName: "recordingScreen.markCount"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: text !== ""
                    text: RecordingState.markCountText
                    font: Proto.sans(12)
                    color: Proto.ink3
                }
                Rectangle {
                    objectName: "recordingScreen.shotReceipt"
                    visible: RecordingState.hasShot
                    anchors.verticalCenter: parent.verticalCenter
                    width: receipt.implicitWidth + 24
                    height: receipt.implicitHeight + 16
                    radius: 14
                    color: Proto.wash

                    Row {
                        id: receipt
                        anchors.centerIn: parent
                        spacing: 9

                        SymbolImage {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "camera.viewfinder"
                            pointSize: 12
                            weight: Font.Light
                            color: Proto.ink2
                        }
                        Column {
                            spacing: 1
                            Text {
                                text: "Снимок в транскрипте"
                                font: Proto.sans(12)
                                color: Proto.ink
                            }
                            Text {
                                objectName: "recordingScreen.shotTime"
                                text: RecordingState.shotTimeText
                                font: Proto.sans(11)
                                color: Proto.ink2
                            }
                        }
                    }
                }
            }
        }

        Item {
            width: 1
            height: 12
        }

        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 10

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "ВИДЖЕТ ЗАПИСИ"
                font: SorvelDesign.tracked(Proto.sans(9, Font.DemiBold), 2.2)
                color: Proto.ink3
            }
            Row {
                spacing: 4

                Repeater {
                    // What each form is on this desktop, and the form's stored title.
                    model: [["Выключен", ""], ["Вверху экрана", "У выреза"], ["Плавающий", "Плавающий"],
                        ["В трее", "В строке меню"]]

                    ProtoButton {
                        id: chip

                        required property var modelData
                        required property int index
                        readonly property bool active: WidgetController.form === modelData[1]

                        objectName: "recordingScreen.widget." + index
                        pressScale: 1
                        leftPadding: 13
                        rightPadding: 13
                        implicitHeight: 28
                        Accessible.name: modelData[0]
                        onClicked: {
                            AppState.showWidget(modelData[1]);
                            AppState.tapSound("timeline_day_open");
                        }

                        background: Rectangle {
                            radius: 4
                            color: chip.active ? Proto.ink : Qt.alpha(Proto.ink, chip.hovered ? 0.12 : 0.05)
                        }
                        Text {
                            objectName: "recordingScreen.widget." + chip.index + ".title"
                            anchors.centerIn: parent
                            text: chip.modelData[0].toUpperCase()
                            font: SorvelDesign.tracked(Proto.sans(10, Font.DemiBold), 1.4)
                            color: chip.active ? Proto.onLight : chip.hovered ? Proto.ink : Proto.ink2
                        }
                    }
                }
            }
        }
    }

    component RecordAction: ProtoButton {
        id: action

        property string title
        property bool filled: false

        pressScale: 0.97
        leftPadding: 20
        rightPadding: 20
        implicitHeight: 38
        Accessible.name: title

        background: Rectangle {
            radius: 4
            color: action.filled ? Proto.ink : action.hovered ? Qt.alpha(Proto.ink, 0.08) : "transparent"
            border.width: action.filled ? 0 : 1
            border.color: Proto.hair
        }
        Text {
            anchors.centerIn: parent
            text: action.title.toUpperCase()
            font: SorvelDesign.tracked(Proto.sans(11, Font.DemiBold), 1.8)
            color: action.filled ? Proto.onLight : action.hovered ? Proto.ink : Proto.ink2
        }
    }
}
