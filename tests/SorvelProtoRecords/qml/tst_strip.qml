import QtQuick
import QtTest
import Sorvel.Proto.Records

Item {
    id: root
    width: 900
    height: 900

    FeedSection {
        id: section
        width: root.width
        title: "Последние записи"
        library: world.library
        stripModel: world.strip
    }

    TestCase {
        name: "Strip"
        when: windowShown

        function init() {
            world.reset();
        }

        function childNamed(name) {
            for (let i = 0; i < section.children.length; ++i)
                if (section.children[i].objectName === name)
                    return section.children[i];
            return null;
        }

        function test_takesNoSpaceWithNothingUnderWay() {
            world.addDocument("Текст");
            const header = childNamed("header");
            tryCompare(childNamed("feedRow"), "y", header.height);
            world.addJob("Лекция", "waiting", -1);
            tryVerify(() => childNamed("feedRow").y > header.height);
            compare(findChild(section, "stripDetail").text, "Лекция");
        }

        function test_choosesTheRow() {
            world.addJob("Сломалось", "failed", 10);
            world.addJob("Подкаст", "waiting", 125);
            compare(findChild(section, "stripStep").text, "Ждёт очереди");
            compare(findChild(section, "stripDetail").text, "Подкаст · идёт 2 минуты");

            world.reset();
            world.setReprocessing("Старая запись", 30);
            world.processRecording("Созвон");
            compare(findChild(section, "stripStep").text, "Расшифровываю заново");
            compare(findChild(section, "stripDetail").text, "Старая запись · меньше минуты");
            // The running time is read again every 5 s.
            world.advance(40);
            tryCompare(findChild(section, "stripDetail"), "text", "Старая запись · идёт 1 минуту");

            world.reset();
            world.processRecording("Созвон");
            compare(findChild(section, "stripStep").text, "Расшифровываю");
            compare(findChild(section, "stripDetail").text, "Созвон");
            mouseClick(findChild(section, "stripShow"));
            compare(world.routes, ["add"]);
        }
    }
}
