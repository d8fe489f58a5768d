import QtQuick
import QtTest
import Sorvel.Proto.Design
import Sorvel.Proto.People

Item {
    id: root
    width: 500
    height: 700

    Component {
        id: pickerComponent
        ContactsPicker {}
    }

    TestCase {
        name: "ContactsPicker"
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
        function rowNames(picker) {
            return picker.shown.map(row => row.name)
        }

        function test_statesAndSearch() {
            world.setContacts(["Анна Петрова", "Борис", "анна Смирнова"])
            world.holdContacts()
            const picker = createTemporaryObject(pickerComponent, root, { name: "Собеседник 2" })
            compare(picker.width, 420)
            compare(findChild(picker, "note").text, "Спрашиваю контакты…")
            compare(findChild(picker, "explanation").text,
                    "Фотография возьмётся из твоих контактов и останется на этом компьютере. Имя спикера не меняется - это Собеседник 2.")
            world.releaseContacts()
            tryCompare(picker, "state_", "list")
            compare(rowNames(picker).length, 3)
            picker.query = "АННА"
            compare(rowNames(picker), ["Анна Петрова", "анна Смирнова"])
            picker.query = " "
            compare(rowNames(picker), ["Анна Петрова", "анна Смирнова"])
            picker.query = "Вера"
            compare(picker.state_, "empty")
            compare(findChild(picker, "note").text, "Контактов с фотографией не нашлось.")

            // Reopened, it reads again and shows the failure.
            world.setContacts([], "нет папки")
            const again = createTemporaryObject(pickerComponent, root, { name: "Гость" })
            tryCompare(again, "state_", "failure")
            compare(findChild(again, "note").text, "Не смог прочитать контакты: нет папки")
        }

        function test_aPickFilesThePhotoAndCloses() {
            world.setContacts(["Вера"])
            const picker = createTemporaryObject(pickerComponent, root, { name: "Собеседник 3" })
            tryCompare(picker, "state_", "list")
            const closed = signalSpy.createObject(picker, { target: picker, signalName: "closed" })
            const row = findChild(picker, "contact-c1")
            verify(row)
            tryVerify(() => row.width === 420 && row.mapToItem(root, 0, 0).y > 0)
            mouseClick(row)
            compare(closed.count, 1)
            verify(world.hasNamePicture("Собеседник 3"))

            const person = world.addPerson("Олег")
            const forPerson = createTemporaryObject(pickerComponent, root, { name: "Олег", person: person })
            tryCompare(forPerson, "state_", "list")
            const personRow = findChild(forPerson, "contact-c1")
            tryVerify(() => personRow.width === 420 && personRow.mapToItem(root, 0, 0).y > 0)
            mouseClick(personRow)
            verify(world.pictureKey(person) !== "")

            const closing = createTemporaryObject(pickerComponent, root, { name: "Кто-то" })
            const spy = signalSpy.createObject(closing, { target: closing, signalName: "closed" })
            tryCompare(closing, "state_", "list")
            waitForRendering(closing)
            const close = findChild(closing, "close")
            tryVerify(() => close.width > 0 && close.mapToItem(root, 0, 0).y > 0)
            mouseClick(close)
            compare(spy.count, 1)
        }
    }

    Component {
        id: signalSpy
        SignalSpy {}
    }
}
