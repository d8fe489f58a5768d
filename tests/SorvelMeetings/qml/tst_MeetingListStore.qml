import QtQuick
import QtTest
import Sorvel.DesignSystem

// The list as a view binds it: rows newest first with their badges, one signal per changed
// field, and the typed delete confirmation driven from QML.
Item {
    width: 480
    height: 320

    Column {
        id: rows
        Repeater {
            id: repeater
            model: meetingList.meetings
            StatusBadge {
                required property var modelData
                title: modelData.statusTitle
                tone: modelData.statusTone
                showsIndicator: modelData.isProcessing
            }
        }
    }

    SignalSpy { id: meetingsSpy; target: meetingList; signalName: "meetingsChanged" }
    SignalSpy { id: tabSpy; target: meetingList; signalName: "detailTabChanged" }

    TestCase {
        name: "MeetingListStore"
        when: windowShown

        function test_1_rowsArriveNewestFirstWithTheirLabels() {
            meetingList.viewAppeared()
            tryCompare(meetingList, "hasLoaded", true)
            compare(meetingsSpy.count, 1)
            const titles = meetingList.meetings.map(m => m.title)
            compare(titles, ["Новая", "Идёт обработка", "Старая"])
            compare(repeater.count, 3)
            compare(repeater.itemAt(0).title, "ждет вашей проверки")
            compare(repeater.itemAt(1).title, "обрабатывается")
            compare(repeater.itemAt(1).tone, "warning")
            verify(repeater.itemAt(1).showsIndicator)
            compare(repeater.itemAt(2).title, "в памяти")
            compare(meetingList.processingCount, 1)
        }

        function test_2_aFieldSetToItsOwnValueSignalsNothing() {
            tabSpy.clear()
            meetingList.selectTab("transcript")
            compare(tabSpy.count, 0)
            meetingList.selectTab("Summary")
            compare(tabSpy.count, 0, "not a tab")
        }

        function test_3_deletingNeedsTheTypedWord() {
            meetingList.askToDelete("old")
            verify(meetingList.isDeleteConfirmationPresented)
            meetingList.typeDeleteConfirmation("удали")
            meetingList.confirmDelete()
            verify(meetingList.isDeleteConfirmationPresented, "a wrong word keeps it open")
            meetingList.typeDeleteConfirmation("  Удалить ")
            meetingList.confirmDelete()
            verify(!meetingList.isDeleteConfirmationPresented)
            tryCompare(repeater, "count", 2)
            compare(meetingList.meetings.map(m => m.title), ["Новая", "Идёт обработка"])
        }
    }
}
