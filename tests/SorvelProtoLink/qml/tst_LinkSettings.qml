import QtQuick
import QtTest
import Sorvel.Proto
import Sorvel.Proto.Design

// The settings' phone-link block over a real link service: its rows by state, the switch, the
// code's renewal and the last delivery.
Item {
    id: root

    width: 700
    height: 600

    TestCase {
        id: test

        name: "LinkSettings"
        when: windowShown

        Component {
            id: blockComponent
            LinkSettings {
                width: root.width
                link: LinkProbe.link
            }
        }

        function item(block, name) {
            const found = findChild(block, name);
            verify(found, name);
            return found;
        }

        function init() {
            LinkProbe.store(false);
            LinkProbe.link.isOn = false;
        }

        function test_offShowsOnlyTheSwitchAndTheExplanation() {
            const block = createTemporaryObject(blockComponent, root);
            compare(item(block, "linkSwitchRow").detail, "Выключено - этот компьютер не виден в сети");
            compare(item(block, "linkSwitch").checked, false);
            compare(item(block, "linkCodeRow").visible, false);
            compare(item(block, "linkLastRow").visible, false);
        }

        function test_switchingOnShowsTheCodeAndTheStateFollowsThePublication() {
            const block = createTemporaryObject(blockComponent, root);
            mouseClick(item(block, "linkSwitch"));
            compare(block.model.on, true);
            compare(LinkProbe.link.isOn, true);
            verify(item(block, "linkCodeRow").visible);
            verify(/^[2-9]{6}$/.test(block.model.code), block.model.code);
            // Listening only once the publication is confirmed.
            compare(item(block, "linkSwitchRow").detail, "Выключено - этот компьютер не виден в сети");
            LinkProbe.establish();
            tryCompare(item(block, "linkSwitchRow"), "detail", "Виден в сети как «Рабочий»");
            LinkProbe.fail("Daemon not running");
            tryCompare(item(block, "linkSwitchRow"), "detail", "Daemon not running");
            verify(!LinkProbe.upload(block.model.code, "Невидимка"), "not visible, so not heard either");
            mouseClick(item(block, "linkSwitch"));
            compare(LinkProbe.link.isOn, false);
            compare(item(block, "linkCodeRow").visible, false);
            compare(item(block, "linkSwitchRow").detail, "Выключено - этот компьютер не виден в сети");
        }

        function test_openingWithTheLinkOnRestartsIt() {
            LinkProbe.store(true);
            const block = createTemporaryObject(blockComponent, root);
            compare(block.model.on, true);
            compare(LinkProbe.link.isOn, true);
            verify(item(block, "linkCodeRow").visible);
        }

        function test_renewingTheCodeShutsOutTheOldOne() {
            LinkProbe.store(true);
            const block = createTemporaryObject(blockComponent, root);
            const old = block.model.code;
            LinkProbe.establish();
            verify(LinkProbe.upload(old, "Первый"));
            tryCompare(item(block, "linkLastRow"), "visible", true);
            compare(item(block, "linkLastRow").detail, "Первый · с телефона «Пиксель»");
            mouseClick(item(block, "linkNewCode"));
            verify(block.model.code !== old);
            verify(/^[2-9]{6}$/.test(block.model.code));
            LinkProbe.establish();
            verify(!LinkProbe.upload(old, "Второй"), "a phone with the old code is refused");
            verify(LinkProbe.upload(block.model.code, "Третий"));
            tryCompare(item(block, "linkLastRow"), "detail", "Третий · с телефона «Пиксель»");
        }
    }
}
