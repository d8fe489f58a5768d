import QtQuick
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Meetings.Views

// The selected tab of a loaded meeting: the transcript with its player and people, the summary,
// or the tasks.
Item {
    id: content
    required property MeetingDetailTabsModel tabs
    implicitHeight: tabs.detailTab === "transcript" ? transcriptTab.implicitHeight
                  : tabs.detailTab === "summary" ? summaryPanel.implicitHeight
                  : tasksColumn.implicitHeight

    RowLayout {
        id: transcriptTab
        objectName: "transcriptTab"
        visible: content.tabs.detailTab === "transcript"
        width: content.width
        spacing: 16
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 10
            MeetingTranscriptPlayerBar {
                objectName: "playerBar"
                visible: content.tabs.canPlay && content.tabs.turns.length > 0
                Layout.fillWidth: true
                tabs: content.tabs
            }
            MeetingTranscriptTurnList {
                objectName: "turnList"
                visible: content.tabs.turns.length > 0
                Layout.fillWidth: true
                turns: content.tabs.turns
                activeTurnID: content.tabs.activeTurnID
                tappable: content.tabs.canPlay
                onTurnTapped: turn => content.tabs.playTurn(turn.start)
            }
            MeetingSavedTextPanel {
                objectName: "transcriptPanel"
                visible: content.tabs.turns.length === 0
                Layout.fillWidth: true
                text: content.tabs.transcriptFallbackText
            }
        }
        Item {
            Layout.preferredWidth: 260
            Layout.alignment: Qt.AlignTop
            implicitHeight: people.visible ? people.implicitHeight : noSpeakers.implicitHeight
            MeetingPeopleEditor {
                id: people
                objectName: "peopleEditor"
                visible: content.tabs.speakers.length > 0
                width: parent.width
                speakers: content.tabs.speakers
                knownNames: content.tabs.knownNames
                canPlayVoice: content.tabs.canPlay
                errorText: content.tabs.speakerRenameErrorText
                onPlayVoice: id => content.tabs.playVoice(id)
                onRenamed: (id, name) => content.tabs.rename(id, name)
            }
            MeetingSavedTextPanel {
                id: noSpeakers
                objectName: "noSpeakersPanel"
                visible: content.tabs.speakers.length === 0
                width: parent.width
                text: "Спикеры не найдены в сохранённом транскрипте."
            }
        }
    }

    MeetingSavedTextPanel {
        id: summaryPanel
        objectName: "summaryPanel"
        visible: content.tabs.detailTab === "summary"
        width: content.width
        text: content.tabs.summaryText
    }

    Column {
        id: tasksColumn
        objectName: "tasksTab"
        visible: content.tabs.detailTab === "tasks"
        width: content.width
        spacing: 6
        Repeater {
            objectName: "taskRows"
            model: content.tabs.taskLines
            MeetingTaskRow {
                required property string modelData
                width: tasksColumn.width
                text: modelData
            }
        }
        MeetingSavedTextPanel {
            objectName: "noTasksPanel"
            visible: content.tabs.taskLines.length === 0
            width: tasksColumn.width
            text: "В этой встрече задач не найдено."
        }
    }
}
