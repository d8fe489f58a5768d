import QtQuick
import QtTest
import Sorvel.Proto

// The summary's views over the real shared corrections and the task calendar.
Item {
    id: root

    width: 900
    height: 900

    Component {
        id: mainText
        SummaryMain {
            width: 600
            item: 5
            original: "Машинный текст"
        }
    }
    Component {
        id: pointRow
        SummaryPointRow {
            width: 700
        }
    }
    Component {
        id: picker
        DatePickerPanel {
        }
    }
    SignalSpy {
        id: picked
        signalName: "pick"
    }

    TestCase {
        name: "SummaryViews"
        when: windowShown

        function init() {
            SummaryProbe.reset();
            picked.clear();
        }
        function shown(item) {
            if (!item || !item.visible) return false;
            for (let up = item.parent; up; up = up.parent)
                if (!up.visible) return false;
            return true;
        }
        function press(item) {
            verify(shown(item), "shown: " + (item ? item.objectName : "none"));
            mouseClick(item);
            wait(20);
        }

        function test_editorSavesCancelsAndReturnsToTheMachine() {
            const view = createTemporaryObject(mainText, root);
            const twin = createTemporaryObject(mainText, root, {y: 400});
            const text = findChild(view, "summaryMain.text");
            compare(text.text, "Машинный текст");
            verify(!shown(findChild(view, "summaryMain.bar")));
            verify(!shown(findChild(view, "summaryMain.field")));

            SummaryEdits.begin(5, "Машинный текст");
            const field = findChild(view, "summaryMain.field");
            verify(shown(field));
            verify(shown(findChild(twin, "summaryMain.field")), "one editor for every view of the record");
            compare(field.text, "Машинный текст");
            verify(!shown(findChild(view, "summaryMain.machine")), "no correction to return from");
            field.text = "Набросок";
            press(findChild(view, "summaryMain.cancel"));
            verify(!SummaryEdits.has(5));
            compare(text.text, "Машинный текст");

            SummaryEdits.begin(5, "Машинный текст");
            findChild(view, "summaryMain.field").text = "  Моя правка  ";
            compare(SummaryEdits.draft, "  Моя правка  ");
            press(findChild(view, "summaryMain.save"));
            verify(!shown(findChild(view, "summaryMain.field")));
            compare(text.text, "Моя правка");
            verify(shown(findChild(view, "summaryMain.bar")));
            compare(findChild(twin, "summaryMain.text").text, "Моя правка");

            SummaryEdits.begin(5, "Машинный текст");
            compare(findChild(view, "summaryMain.field").text, "Моя правка", "the editor starts from the correction");
            press(findChild(view, "summaryMain.machine"));
            verify(!SummaryEdits.has(5));
            verify(!shown(findChild(view, "summaryMain.field")));
            compare(text.text, "Машинный текст");
            verify(!shown(findChild(view, "summaryMain.bar")));
        }

        function test_aPointIsPlacedMovedAndRemoved() {
            const point = SummaryPoints.decisions[1];
            verify(point.detectedDate !== null);
            const row = createTemporaryObject(pointRow, root, {point: point, rowIndex: 1});
            const add = findChild(row, "summaryPoint.1.add");
            verify(!shown(add));
            mouseMove(row, 20, 20);
            tryVerify(() => shown(add) && add.opacity === 1);
            press(add);
            let tasks = SummaryProbe.tasks();
            compare(tasks.length, 1);
            const first = tasks[0].id;
            compare(tasks[0].title, point.text);
            compare(tasks[0].date.getTime(), point.detectedDate.getTime());
            verify(findChild(row, "summaryPoint.1.placedText").text.startsWith("В ЗАДАЧАХ НА "));
            tryVerify(() => !shown(add), 1000, "no add button on a placed point, even under the pointer");

            press(findChild(row, "summaryPoint.1.change"));
            const panel = findChild(row, "datePicker");
            verify(shown(panel));
            press(findChild(panel, "datePicker.quick.1"));
            verify(!shown(findChild(row, "datePicker")));
            tasks = SummaryProbe.tasks();
            compare(tasks.length, 1, "moved, not added");
            compare(tasks[0].id, first);
            const tomorrow = new Date();
            tomorrow.setHours(0, 0, 0, 0);
            tomorrow.setDate(tomorrow.getDate() + 1);
            compare(tasks[0].date.getTime(), tomorrow.getTime());

            press(findChild(row, "summaryPoint.1.remove"));
            compare(SummaryProbe.tasks().length, 0);
            verify(!shown(findChild(row, "summaryPoint.1.placed")));
            mouseMove(row, 30, 22);
            tryVerify(() => shown(add));
            press(add);
            tasks = SummaryProbe.tasks();
            compare(tasks.length, 1);
            verify(tasks[0].id !== first, "placing again makes a new task");
        }

        function test_aPointWithoutADateOpensThePickerAndClosingPlacesNothing() {
            const point = SummaryPoints.decisions[0];
            const row = createTemporaryObject(pointRow, root, {point: point, rowIndex: 0});
            mouseMove(row, 20, 20);
            const add = findChild(row, "summaryPoint.0.add");
            tryVerify(() => shown(add));
            press(add);
            const panel = findChild(row, "datePicker");
            verify(shown(panel));
            press(findChild(panel, "datePicker.close"));
            verify(!shown(findChild(row, "datePicker")));
            compare(SummaryProbe.tasks().length, 0);
        }

        function test_aDayOfTheNextMonthIsPickedWithoutTurningThePage() {
            SummaryProbe.setToday(2026, 3, 10);
            const panel = createTemporaryObject(picker, root, {initial: new Date(2026, 2, 10)});
            picked.target = panel;
            compare(findChild(panel, "datePicker.title").text, "МАРТ 2026");
            // March 2026 starts on a Sunday: the grid opens on 23 February, cell 39 is 3 April.
            press(findChild(panel, "datePicker.day.39"));
            compare(picked.count, 1);
            compare(picked.signalArguments[0][0].getTime(), new Date(2026, 3, 3).getTime());
            compare(findChild(panel, "datePicker.title").text, "МАРТ 2026");
            press(findChild(panel, "datePicker.forward"));
            compare(findChild(panel, "datePicker.title").text, "АПРЕЛЬ 2026");
            press(findChild(panel, "datePicker.quick.0"));
            compare(picked.count, 2);
            compare(picked.signalArguments[1][0].getTime(), new Date(2026, 2, 10).getTime());
        }
    }
}
