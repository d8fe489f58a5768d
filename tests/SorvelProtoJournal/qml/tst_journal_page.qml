import QtQuick
import QtTest
import Sorvel.Proto.Journal

Item {
    id: root
    width: 760
    height: 560

    DiagnosticsBody {
        id: body
        width: 700
    }

    TestCase {
        name: "DiagnosticsBody"
        when: windowShown

        function test_rowsSizeClearingAndItsFailure() {
            const size = findChild(body, "size")
            const clear = findChild(body, "clear")
            const reveal = findChild(body, "reveal")
            const failure = findChild(body, "failure")
            verify(size && clear && reveal && failure)
            compare(size.text, "пуст")
            compare(reveal.title, "Показать в файловом менеджере")
            verify(DiagnosticsState.displayPath.startsWith("~/"), DiagnosticsState.displayPath)
            compare(failure.visible, false)

            JournalProbe.writeLog(12345)
            DiagnosticsState.refresh()
            compare(size.text, "12 КБ")
            mouseClick(clear)
            compare(size.text, "пуст")
            compare(JournalProbe.notices, ["Журнал очищен"])
            compare(failure.visible, false)

            JournalProbe.blockLog()
            mouseClick(clear)
            compare(failure.visible, true)
            verify(failure.detail.startsWith("Не удалось очистить: "), failure.detail)
            compare(JournalProbe.notices.length, 1)

            JournalProbe.unblockLog()
            mouseClick(clear)
            compare(failure.visible, false)
            compare(JournalProbe.notices.length, 2)
        }
    }
}
