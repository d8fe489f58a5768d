import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The page of a running recording: what is recorded, the mark button, what the last mark says
// and the editor of its note.
ColumnLayout {
    id: page

    spacing: 0

    RowLayout {
        Layout.fillWidth: true
        Layout.bottomMargin: 10
        spacing: 10
        Text {
            objectName: "widget.record.status"
            text: RecordingState.isPaused ? "Запись на паузе" : "Встреча записывается"
            font: Proto.sans(11)
            color: Proto.ink2
        }
        Item {
            Layout.fillWidth: true
        }
        Text {
            objectName: "widget.record.source"
            text: Reread.after([AppState.recordingMicrophone, AppState.recordingSystem], WidgetViews.sourceLabel())
            font: Proto.sans(11)
            color: Proto.ink2
        }
    }
    ProtoButton {
        id: markButton
        objectName: "widget.record.mark"
        Layout.fillWidth: true
        implicitHeight: 48
        pressScale: 0.95
        leftPadding: 14
        rightPadding: 14
        enabled: RecordingState.isRecording && !RecordingState.isPaused
        opacity: enabled ? 1 : 0.5
        Accessible.name: "Отметить момент"
        onClicked: {
            RecordingState.mark();
            AppState.tapSound("tap_chirp");
        }
        background: Rectangle {
            radius: 8
            color: Proto.trim
        }
        RowLayout {
            anchors.fill: parent
            spacing: 10
            SymbolImage {
                name: "bookmark.fill"
                pointSize: 19
                color: Proto.onLight
            }
            Text {
                text: "ОТМЕТИТЬ МОМЕНТ"
                font: SorvelDesign.tracked(Proto.sans(12, Font.DemiBold), 1.4)
                color: Proto.onLight
            }
            Item {
                Layout.fillWidth: true
            }
        }
    }
    RowLayout {
        Layout.fillWidth: true
        Layout.preferredHeight: 38
        Layout.topMargin: 4
        spacing: 9
        Text {
            id: feedback
            objectName: "widget.record.feedback"
            Layout.fillWidth: true
            text: Reread.after([RecordingState.lastMark, RecordingState.marks], WidgetViews.momentFeedback())
            textFormat: Text.PlainText
            font: Proto.sans(11)
            color: Proto.ink2
            elide: Text.ElideRight
            maximumLineCount: 1
            Tip {
                text: feedback.text
                edge: "bottom"
            }
        }
        WidgetTextButton {
            objectName: "widget.record.sign"
            visible: RecordingState.lastMark !== undefined
            title: Reread.after(RecordingState.marks,
                                RecordingState.lastMark !== undefined && RecordingState.noteOf(RecordingState.lastMark) !== ""
                                    ? "Изменить" : "Подписать")
            onClicked: WidgetLayout.editingMoment = !WidgetLayout.editingMoment
        }
        WidgetTextButton {
            objectName: "widget.record.undo"
            visible: RecordingState.lastMark !== undefined
            title: "Отменить"
            onClicked: {
                RecordingState.undoLastMark();
                WidgetLayout.editingMoment = false;
            }
        }
    }
    Loader {
        Layout.fillWidth: true
        Layout.topMargin: 4
        active: WidgetLayout.editingMoment && RecordingState.lastMark !== undefined
        visible: active
        sourceComponent: RowLayout {
            // The mark the editor was opened for.
            readonly property int mark: RecordingState.lastMark

            spacing: 8
            TextField {
                id: note
                objectName: "widget.record.note"
                Layout.fillWidth: true
                implicitHeight: 34
                leftPadding: 9
                rightPadding: 9
                placeholderText: "К чему вернуться?"
                placeholderTextColor: Proto.ink3
                font: Proto.sans(12)
                color: Proto.ink
                background: Rectangle {
                    radius: 14
                    color: Proto.wash
                }
                Component.onCompleted: text = RecordingState.noteOf(parent.mark)
                onTextEdited: {
                    const kept = WidgetViews.firstCharacters(text, 80);
                    if (kept !== text)
                        text = kept;
                    RecordingState.setNote(parent.mark, kept);
                }
                onPressed: WidgetController.takeKeyboard(note)
                onAccepted: WidgetLayout.editingMoment = false
                Component.onDestruction: WidgetController.releaseKeyboard(note)
            }
            WidgetTextButton {
                objectName: "widget.record.done"
                title: "Готово"
                onClicked: WidgetLayout.editingMoment = false
            }
        }
    }
}
