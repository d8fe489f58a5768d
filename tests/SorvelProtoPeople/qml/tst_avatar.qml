import QtQuick
import QtTest
import Sorvel.Proto.Design
import Sorvel.Proto.People

Item {
    id: root
    width: 300
    height: 300

    Component {
        id: avatarComponent
        SpeakerAvatar {}
    }

    TestCase {
        name: "SpeakerAvatar"
        when: windowShown

        function make(props) {
            return createTemporaryObject(avatarComponent, root, props)
        }
        function findChild(item, objectName) {
            if (!item) return null
            if (item.objectName === objectName) return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = findChild(item.children[i], objectName)
                if (found) return found
            }
            return null
        }

        // Text keeps its colour in eight bits a channel.
        function sameColor(actual, expected) {
            fuzzyCompare(actual.r, expected.r, 0.005)
            fuzzyCompare(actual.g, expected.g, 0.005)
            fuzzyCompare(actual.b, expected.b, 0.005)
            fuzzyCompare(actual.a, expected.a, 0.005)
        }

        function test_initialsAndExactSize() {
            const cases = [
                { name: " вера", initial: "В" },
                { name: "   ", initial: "?" },
                { name: "", initial: "?" },
                { name: "😀 Смайл", initial: "😀" },
                { name: "Анна Петровна", initial: "А" },
            ]
            for (const c of cases) {
                const avatar = make({ name: c.name, size: 37 })
                compare(findChild(avatar, "initial").text, c.initial, c.name)
                compare(avatar.width, 37)
                compare(avatar.height, 37)
                compare(findChild(avatar, "initial").font.pixelSize > 0 || findChild(avatar, "initial").font.pointSize > 0, true)
            }
        }

        function test_tints() {
            const plain = make({ name: "Гость", size: 30 })
            const disc = findChild(plain, "initial").parent
            sameColor(disc.color, Proto.wash)
            sameColor(findChild(plain, "initial").color, Proto.ink2)
            sameColor(findChild(plain, "ring").border.color, Proto.hair)

            const tinted = make({ name: "Гость", size: 30, tint: "#ff8000" })
            const tintedDisc = findChild(tinted, "initial").parent
            fuzzyCompare(tintedDisc.color.a, 0.16, 0.01)
            fuzzyCompare(tintedDisc.color.r, 1.0, 0.01)
            sameColor(findChild(tinted, "initial").color, tinted.tint)
            fuzzyCompare(findChild(tinted, "ring").border.color.a, 0.28, 0.01)
            compare(findChild(tinted, "ring").border.width, 1)
        }

        function test_aPersonsOwnPictureWins() {
            const person = world.addPerson("Ирина")
            world.putPicture("", "Ирина", "blue")
            const byName = make({ name: "Ирина", size: 40 })
            tryCompare(findChild(byName, "picture"), "status", Image.Ready)
            verify(byName.source.indexOf("face/") >= 0)
            world.putPicture(person, "Ирина", "red")
            const own = make({ name: "Ирина", person: person, size: 40 })
            tryCompare(findChild(own, "picture"), "status", Image.Ready)
            verify(own.source.indexOf(person.toUpperCase()) >= 0, own.source)
            // No picture: the initial shows.
            const none = make({ name: "Нет картинки", size: 40 })
            compare(none.source, "")
            verify(findChild(none, "initial").parent.visible)
        }
    }
}
