import QtQuick
import QtTest
import Sorvel.Proto.Design
import Sorvel.Proto.People

Item {
    id: root
    width: 400
    height: 200

    VoiceModelLine {
        id: line
        width: 400
    }

    TestCase {
        name: "VoiceModelLine"
        when: windowShown

        function findChild(item, objectName) {
            if (!item) return null
            if (item.objectName === objectName) return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = findChild(item.children[i], objectName)
                if (found) return found
            }
            return null
        }

        function test_everyPhase() {
            // Idle shows nothing.
            compare(line.visible, false)
            world.startModel()
            world.report("downloading")
            compare(findChild(line, "quietLine").text, "Загружаю модель голосов…")
            verify(line.visible)
            world.report("downloading", 0.125)
            compare(findChild(line, "quietLine").text, "Загружаю модель голосов · 13%")
            world.report("downloading", 1)
            compare(findChild(line, "quietLine").text, "Загружаю модель голосов · 100%")
            world.report("loading")
            compare(findChild(line, "quietLine").text, "Готовлю модель голосов…")
            // A late download report does not overwrite loading.
            world.report("downloading", 0.4)
            compare(findChild(line, "quietLine").text, "Готовлю модель голосов…")

            world.failModel()
            tryCompare(VoiceModelStatus, "failed", true)
            compare(findChild(line, "failureText").text, "Узнавание голосов не работает. Модель голосов не загрузилась.")
            verify(findChild(line, "retry").visible)
            compare(findChild(line, "quietLine").visible, false)

            // "Повторить" prepares again.
            const before = world.loads()
            mouseClick(findChild(line, "retry"))
            tryCompare(VoiceModelStatus, "failed", false)
            compare(world.loads(), before + 1)
        }
    }
}
