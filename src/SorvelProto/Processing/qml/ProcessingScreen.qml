import QtQuick
import QtQuick.Controls.Basic
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// A stopped recording on its way to a record: its title, the four steps with the running one's
// progress and time left, what the filter removed, the failure, and what the user can do now.
// Processing goes on without the screen; the screen only follows `state` and sends it commands.
Rectangle {
    id: screen

    objectName: "processingScreen"
    color: Proto.read

    // The processing state: step (0 saving, 1 transcribing, 2 voices, 3 done), progress (percent,
    // negative without one), secondsLeft (or undefined), title, hasFailure, failure,
    // hasVoicesNote, voicesNote, inventedCount, noTextCount, cancel() and retryFailed().
    required property QtObject state
    property bool asking: false

    // "ОТКРЫТЬ ЗАПИСЬ".
    signal open

    readonly property int step: state ? state.step : 0
    readonly property bool failed: state ? state.hasFailure : false
    readonly property bool done: step === 3

    Column {
        width: parent.width

        Column {
            x: 28
            width: parent.width - 56
            topPadding: 44
            bottomPadding: 18
            spacing: 9

            Text {
                objectName: "processingScreen.title"
                width: parent.width
                text: screen.state ? screen.state.title : ""
                font: Proto.sans(38, Font.Medium)
                color: Proto.ink
                elide: Text.ElideRight
            }
            Text {
                objectName: "processingScreen.status"
                text: screen.failed ? "РАСШИФРОВКА НЕ УДАЛАСЬ"
                                    : screen.done ? "РАСШИФРОВКА ГОТОВА" : "РАСШИФРОВЫВАЮ НА ЭТОМ КОМПЬЮТЕРЕ"
                font: SorvelDesign.tracked(Proto.sans(12, Font.Medium), 1.2)
                color: !screen.failed && screen.done ? Proto.ink2 : Proto.trim
            }
        }
        Rectangle {
            width: parent.width
            height: 1
            color: Proto.hair
        }

        Column {
            width: Math.min(parent.width, 780)

            Repeater {
                model: [["Сохраняю запись", "Свожу микрофон и звук системы в одну дорожку", "square.and.arrow.down"],
                    ["Расшифровываю", "Модель работает на этом компьютере, без интернета", "waveform"],
                    ["Разделяю голоса", "Ищу, где кто говорит, и считаю доли", "person.2"],
                    ["Готово", "Запись в библиотеке, можно читать и править", "checkmark"]]

                Item {
                    id: row

                    required property var modelData
                    required property int index
                    // passed, current, stopped (where a failed run ended: nothing works on it any
                    // more) or pending
                    readonly property string phase: index < screen.step || (index === 3 && screen.done) ? "passed"
                                                    : index !== screen.step ? "pending"
                                                    : screen.failed ? "stopped" : "current"
                    readonly property int progress: screen.state ? screen.state.progress : -1
                    readonly property var secondsLeft: screen.state ? screen.state.secondsLeft : undefined

                    objectName: "processingScreen.step." + index
                    width: parent.width
                    height: Math.max(34, texts.implicitHeight) + 32

                    Rectangle {
                        x: 28
                        y: 16
                        width: 3
                        height: 34
                        radius: 1.5
                        color: row.phase === "passed" ? Proto.ink : row.phase === "current" ? Proto.trim
                                                                                            : Qt.alpha(Proto.ink3, 0.4)
                    }
                    Item {
                        x: 28 + 3 + 14
                        y: 17
                        width: 18
                        height: 18
                        SymbolImage {
                            anchors.centerIn: parent
                            name: row.phase === "passed" ? "checkmark"
                                                         : row.phase === "stopped" ? "exclamationmark.triangle"
                                                                                   : row.modelData[2]
                            pointSize: 12
                            weight: row.phase === "passed" ? Font.DemiBold : Font.Light
                            color: row.phase === "passed" ? Proto.ink
                                   : row.phase === "current" || row.phase === "stopped" ? Proto.trim : Proto.ink3
                        }
                    }
                    Column {
                        id: texts

                        x: 28 + 3 + 14 + 18 + 14
                        y: 16
                        width: parent.width - x - 28 - (trailing.visible ? trailing.width + 12 : 12)
                        spacing: 4

                        Text {
                            objectName: "processingScreen.stepTitle"
                            text: row.modelData[0]
                            font: Proto.sans(15, row.phase === "current" ? Font.Medium : Font.Normal)
                            color: row.phase === "pending" ? Proto.ink3 : Proto.ink
                        }
                        Text {
                            width: parent.width
                            text: row.modelData[1]
                            font: Proto.sans(12)
                            color: Proto.ink3
                            wrapMode: Text.Wrap
                        }
                        Item {
                            objectName: "processingScreen.track"
                            visible: row.phase === "current"
                            width: parent.width
                            height: 6

                            Rectangle {
                                y: 4
                                width: parent.width
                                height: 2
                                color: Proto.hair
                            }
                            Rectangle {
                                objectName: "processingScreen.filled"
                                visible: row.progress >= 0
                                y: 4
                                width: parent.width * Math.max(0, Math.min(row.progress, 100)) / 100
                                height: 2
                                color: Proto.trim
                            }
                            CreepingBar {
                                id: creeping
                                objectName: "processingScreen.creeping"
                                visible: row.progress < 0
                                y: 4
                                width: parent.width
                                height: 2
                                color: Proto.trim

                                SorvelFrameTick {
                                    running: creeping.visible && row.phase === "current"
                                    onTicked: creeping.update()
                                }
                            }
                        }
                    }
                    Column {
                        id: trailing

                        visible: row.phase === "current"
                        anchors.right: parent.right
                        anchors.rightMargin: 28
                        y: 16
                        spacing: 2

                        Text {
                            objectName: "processingScreen.percent"
                            anchors.right: parent.right
                            text: row.progress < 0 ? "идёт" : row.progress + "%"
                            font: Proto.sans(13, Font.Medium)
                            color: Proto.trim
                        }
                        Text {
                            objectName: "processingScreen.left"
                            anchors.right: parent.right
                            visible: row.secondsLeft !== undefined && row.secondsLeft !== null
                            text: "ещё " + row.secondsLeft + " с"
                            font: Proto.sans(11)
                            color: Proto.ink3
                        }
                    }
                    Rectangle {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 1
                        color: Qt.alpha(Proto.hair, 0.5)
                    }
                }
            }
        }

        Note {
            objectName: "processingScreen.invented"
            visible: !screen.failed && screen.state && screen.state.inventedCount > 0
            symbol: "scissors"
            text: "Убрано выдумок модели: " + (screen.state ? screen.state.inventedCount : 0)
                  + ". Они видны под расшифровкой."
        }
        Note {
            objectName: "processingScreen.noText"
            visible: !screen.failed && screen.state && screen.state.noTextCount >= 1
            symbol: "waveform.badge.exclamationmark"
            text: "Мест без текста: " + (screen.state ? screen.state.noTextCount : 0)
                  + " - голос есть, слов модель не разобрала. Они под расшифровкой."
        }
        Note {
            objectName: "processingScreen.voicesNote"
            visible: !screen.failed && screen.state && screen.state.hasVoicesNote
            symbol: "person.2.slash"
            text: screen.state ? screen.state.voicesNote : ""
        }
        Note {
            objectName: "processingScreen.failure"
            visible: screen.failed
            symbol: "exclamationmark.triangle"
            symbolColor: Proto.trim
            textColor: Proto.ink
            text: screen.state ? screen.state.failure : ""
        }

        Item {
            width: parent.width
            height: 22 + 38 + 32 + 20

            Row {
                id: actions
                x: 28
                y: 22
                spacing: 8

                ProtoButton {
                    objectName: "processingScreen.open"
                    // A recording the library could not take has no record to open yet.
                    visible: !screen.failed || (screen.state && screen.state.producedItem !== undefined)
                    leftPadding: 18
                    rightPadding: 18
                    implicitHeight: 38
                    Accessible.name: "Открыть запись"
                    onClicked: screen.open()
                    background: Rectangle {
                        radius: 4
                        color: Proto.ink
                    }
                    Text {
                        anchors.centerIn: parent
                        text: "ОТКРЫТЬ ЗАПИСЬ"
                        font: SorvelDesign.tracked(Proto.sans(11, Font.DemiBold), 1.6)
                        color: Proto.onLight
                    }
                }
                TextAction {
                    objectName: "processingScreen.next"
                    title: "ЗАПИСАТЬ СЛЕДУЮЩУЮ"
                    tone: Proto.ink2
                    onClicked: AppState.startRecording()
                }
                TextAction {
                    objectName: "processingScreen.retry"
                    visible: screen.failed
                    title: "ПОВТОРИТЬ РАСШИФРОВКУ"
                    tone: Proto.trim
                    onClicked: {
                        if (screen.state.retryFailed())
                            screen.open();
                    }
                }
                TextAction {
                    objectName: "processingScreen.cancel"
                    visible: !screen.failed && !screen.done
                    title: "ОТМЕНИТЬ РАЗБОР"
                    tone: Proto.ink2
                    onClicked: screen.asking = true
                }
            }
            // Said while the work goes on; a failed or finished run has nothing left to continue.
            Text {
                objectName: "processingScreen.hint"
                visible: !screen.failed && !screen.done
                x: 28
                y: actions.y + actions.height + 32 - height
                width: parent.width - 56
                text: "Расшифровка продолжится, даже если уйти в другой раздел, закрыть окно или начать новую встречу."
                font: Proto.sans(12)
                color: Proto.ink3
                wrapMode: Text.Wrap
            }
        }
    }

    // The stop confirmation.
    Rectangle {
        objectName: "processingScreen.confirm"
        anchors.fill: parent
        visible: screen.asking
        color: Qt.rgba(0, 0, 0, 0.55)

        MouseArea {
            anchors.fill: parent
            onClicked: screen.asking = false
        }
        Rectangle {
            anchors.centerIn: parent
            width: 440
            height: confirmColumn.implicitHeight + 40
            radius: 12
            color: Proto.nav
            border.width: 1
            border.color: Qt.alpha(Proto.ink, 0.16)

            MouseArea {
                anchors.fill: parent
            }
            Column {
                id: confirmColumn
                x: 20
                y: 20
                width: parent.width - 40
                spacing: 12

                Text {
                    text: "Остановить разбор?"
                    font: Proto.sans(17, Font.Medium)
                    color: Proto.ink
                }
                Text {
                    width: parent.width
                    text: "Запись останется на месте - без расшифровки. Разобрать её можно будет позже: «Расшифровать заново» в меню записи."
                    font: Proto.sans(12)
                    color: Proto.ink2
                    wrapMode: Text.Wrap
                }
                Row {
                    spacing: 8
                    SettingButton {
                        objectName: "processingScreen.confirmStop"
                        title: "Остановить, запись сохранить"
                        kind: "danger"
                        onClicked: {
                            screen.asking = false;
                            screen.state.cancel();
                        }
                    }
                    SettingButton {
                        objectName: "processingScreen.confirmContinue"
                        title: "Продолжить разбор"
                        kind: "quiet"
                        onClicked: screen.asking = false
                    }
                }
            }
        }
    }
    Keys.onEscapePressed: screen.asking = false

    component Note: Row {
        id: note
        property string symbol
        property alias text: noteText.text
        property color symbolColor: Proto.ink2
        property color textColor: Proto.ink2
        x: 28
        topPadding: 22
        spacing: 10
        SymbolImage {
            name: note.symbol
            pointSize: 13
            weight: Font.Light
            color: note.symbolColor
        }
        Text {
            id: noteText
            width: screen.width - 56 - 23
            font: Proto.sans(13)
            color: note.textColor
            wrapMode: Text.Wrap
        }
    }
    component TextAction: ProtoButton {
        id: textAction
        property string title
        property color tone: Proto.ink2
        leftPadding: 16
        rightPadding: 16
        implicitHeight: 38
        Accessible.name: title
        Text {
            anchors.centerIn: parent
            text: textAction.title
            font: SorvelDesign.tracked(Proto.sans(11, Font.DemiBold), 1.6)
            color: textAction.tone
        }
    }
}
