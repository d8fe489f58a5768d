import QtQuick
import QtTest
import Sorvel.Meetings.Recording

Item {
    id: root
    width: 300
    height: 80

    Component {
        id: widgetComponent
        MeetingRecordingFloatingWidget {}
    }

    TestCase {
        name: "MeetingRecordingFloatingWidget"
        when: windowShown

        function makeWidget() {
            world.restart()
            return createTemporaryObject(widgetComponent, root, { store: world.store })
        }

        function test_aPressSendsOneActionAndTheLabelFollowsTheStatus() {
            const widget = makeWidget()
            verify(widget.strip.accessibilityLabel.startsWith("Запись встречи. Готово к записи. "))
            verify(widget.strip.accessibilityLabel.endsWith(". Начать"))
            widget.strip.main()
            tryCompare(world.store, "status", "recording")
            compare(world.recorderCalls, ["start"])
            verify(widget.strip.accessibilityLabel.startsWith("Идёт запись. "))
            verify(widget.strip.accessibilityLabel.endsWith(". Завершить. Пауза"))
            verify(widget.strip.pauseButton !== null)
            widget.strip.pause()
            tryCompare(world.store, "status", "paused")
            compare(world.recorderCalls, ["start", "pause"])
            verify(widget.strip.accessibilityLabel.endsWith(". Завершить. Продолжить"))
            widget.strip.main()
            // This world's server refuses the draft.
            tryCompare(world.store, "status", "failed")
            compare(world.recorderCalls, ["start", "pause", "stop"])
            compare(widget.strip.pauseButton, null)
            verify(widget.strip.accessibilityLabel.startsWith("Нужна проверка. "))
        }

        function test_theTimerAdvancesWhileRecording() {
            const widget = makeWidget()
            compare(widget.strip.timerText, "00:00")
            widget.strip.main()
            tryCompare(world.store, "status", "recording")
            // Each tick of the widget's own timer moves the text on.
            const first = widget.strip.timerText
            tryVerify(function() { return widget.strip.timerText !== first }, 4000)
            const second = widget.strip.timerText
            tryVerify(function() { return widget.strip.timerText !== second }, 4000)
            verify(widget.strip.timerText > second)
            compare(widget.strip.timerAccessibilityLabel, "Длительность записи " + widget.strip.timerText)
        }
    }
}
