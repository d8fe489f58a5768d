import QtQuick
import QtTest
import Sorvel.Proto.Journal

Item {
    id: root
    width: 600
    height: 520

    property int closes: 0

    ProblemReportCard {
        id: card
        x: 20
        y: 20
        onClosed: root.closes += 1
    }

    TestCase {
        name: "ProblemReportCard"
        when: windowShown

        function test_outcomesShowUnderTheEditor() {
            const editor = findChild(card, "editor")
            const send = findChild(card, "send")
            const result = findChild(card, "result")
            verify(editor && send && result)
            compare(result.visible, false)

            editor.text = "  абвг \n"
            compare(ProblemReport.text, "  абвг \n")
            mouseClick(send)
            compare(result.visible, true)
            compare(result.text, "Опиши в двух словах, что случилось")

            editor.text = "Не открывается /home/anna/созвон.m4a"
            mouseClick(send)
            tryCompare(ProblemReport, "sending", false)
            compare(result.text, "Убери из описания путь к файлу или секрет и попробуй снова")
            compare(editor.text, "Не открывается /home/anna/созвон.m4a")

            JournalProbe.withholdUploadConsent()
            editor.text = "Запись не начинается"
            mouseClick(send)
            compare(send.enabled, false)
            tryCompare(ProblemReport, "sending", false)
            compare(send.enabled, true)
            verify(result.text.startsWith("Не отправилось. Напиши нам в Телеграм - номер "), result.text)
            compare(editor.text, "Запись не начинается")

            ProblemReport.text = ""
            compare(editor.text, "")

            editor.forceActiveFocus()
            keyClick(Qt.Key_Escape)
            compare(root.closes, 1)
            mouseClick(findChild(card, "close"))
            compare(root.closes, 2)
        }
    }
}
