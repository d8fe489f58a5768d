import QtQuick
import QtTest
import Sorvel.Proto

// The marks strip over the real marks store: nothing without marks, one clock button per mark
// with its caption as the tip, and a press that taps.
Item {
    id: root

    width: 700
    height: 200

    Component {
        id: stripOf
        MarksStrip {
            width: 700
        }
    }

    TestCase {
        name: "MarksStrip"
        when: windowShown

        function findNamed(item, name) {
            if (item.objectName === name)
                return item;
            for (let i = 0; i < item.children.length; ++i) {
                const found = findNamed(item.children[i], name);
                if (found)
                    return found;
            }
            return null;
        }

        function test_aRecordWithoutMarksShowsNothing() {
            const strip = createTemporaryObject(stripOf, root, {item: 41});
            verify(strip);
            compare(strip.visible, false);
            compare(strip.implicitHeight, 0);
        }

        function test_marksShowAsClocksWithTheirCaptions() {
            MarksProbe.attach(42, [3725, 75], {"75": "решение"});
            const strip = createTemporaryObject(stripOf, root, {item: 42});
            tryCompare(strip, "visible", true);
            compare(findNamed(strip, "marksStrip.label").text, "ВАЖНОЕ");
            const early = findNamed(strip, "marksStrip.mark.75");
            const late = findNamed(strip, "marksStrip.mark.3725");
            verify(early && late);
            compare(early.tip, "решение");
            compare(late.tip, "Отмеченный момент");
            verify(early.x < late.x, "in ascending order");
            compare(early.implicitHeight, 22);
            compare(strip.marks[0].clock, "01:15");
            compare(strip.marks[1].clock, "1:02:05");
        }

        function test_aPressTapsAndANewMarkRedraws() {
            MarksProbe.attach(43, [5], {});
            const strip = createTemporaryObject(stripOf, root, {item: 43});
            const mark = findNamed(strip, "marksStrip.mark.5");
            verify(mark);
            mouseClick(mark);
            compare(MarksProbe.taps[MarksProbe.taps.length - 1], "swipe_right");
            MarksProbe.attach(43, [5, 9], {});
            tryVerify(() => findNamed(strip, "marksStrip.mark.9") !== null);
        }
    }
}
