import QtQuick
import QtTest
import Sorvel.Proto.Journal

Item {
    id: root
    width: 1224
    height: 780

    ConsentScreen {
        id: screen
        anchors.fill: parent
    }

    TestCase {
        name: "ConsentScreen"
        when: windowShown

        function journalHas(line) {
            return JournalProbe.journal().indexOf(line) >= 0
        }

        function test_startWorksOnlyOnceTickedAndDecliningQuits() {
            const agreement = findChild(screen, "agreement")
            const start = findChild(screen, "start")
            const decline = findChild(screen, "decline")
            verify(agreement && start && decline)
            compare(ConsentState.given, false)
            compare(start.enabled, false)
            mouseClick(start)
            compare(ConsentState.given, false)

            mouseClick(agreement)
            compare(screen.agreed, true)
            compare(start.enabled, true)
            compare(JournalProbe.sounds, ["tap timeline_day_open"])
            mouseClick(agreement)
            compare(start.enabled, false)

            // "Не согласен" says first, in the window, what it means; "Вернуться" takes it back.
            mouseClick(decline)
            compare(JournalProbe.quits, 0)
            const declining = findChild(screen, "consent.declining")
            verify(declining.visible)
            compare(findChild(screen, "consent.declining.text").text,
                    "Без согласия на журнал действий приложение не работает. Ничего не сохранено: при следующем запуске этот экран покажется снова.")
            mouseClick(findChild(screen, "consent.back"))
            verify(!declining.visible)
            compare(JournalProbe.quits, 0)
            mouseClick(decline)
            mouseClick(findChild(screen, "consent.close"))
            compare(JournalProbe.quits, 1)
            verify(journalHas("действие · журнал: не согласен, приложение закрыто"))
            compare(ConsentState.given, false)

            mouseClick(findChild(screen, "showJournal"))
            tryVerify(() => journalHas("состояние · журнал: файловый менеджер не ответил - папка открыта"))

            mouseClick(agreement)
            mouseClick(start)
            compare(ConsentState.given, true)
            verify(journalHas("действие · журнал: согласие принято, версия 1"))
            compare(JournalProbe.sounds[JournalProbe.sounds.length - 1], "play balink")
        }
    }
}
