import QtQuick
import QtTest
import Sorvel.Proto

// The task calendar's views over the real shared stores, on Wednesday 11 March 2026 in Moscow:
// the new-entry form's kinds, blank title and closing, the grid's cells, the month panel and the
// screen's one selection.
Item {
    id: root

    width: 1300
    height: 900

    Component {
        id: formComponent
        NewEntryForm {
            width: 312
        }
    }
    Component {
        id: cellComponent
        GridCell {
            width: 120
        }
    }
    Component {
        id: tasksRoute
        Row {
            width: 1300
            height: 900
            MonthPanel {
                id: panel
                width: 372
                height: 900
                onToday: AppState.taskDay = CalendarData.currentDay()
            }
            CalendarScreen {
                width: 928
                height: 900
            }
        }
    }

    TestCase {
        name: "CalendarViews"
        when: windowShown

        function init() {
            TasksProbe.reset();
            AppState.calendarMode = "stream";
            AppState.taskDay = CalendarData.currentDay();
        }
        function shown(item) {
            if (!item || !item.visible) return false;
            for (let up = item.parent; up; up = up.parent)
                if (!up.visible) return false;
            return true;
        }
        function find(view, name) {
            const found = findChild(view, name);
            verify(found, "found: " + name);
            return found;
        }
        function press(item) {
            verify(shown(item), "shown: " + item.objectName);
            waitForRendering(item);
            mouseClick(item);
            wait(20);
        }
        function day(y, m, d) {
            return new Date(y, m - 1, d);
        }

        function test_formKindsKeepTheTitleAndPreviewEachKind() {
            const form = createTemporaryObject(formComponent, root, {date: day(2026, 5, 14)});
            let closed = 0;
            form.close.connect(() => ++closed);
            tryVerify(() => find(form, "formTitle").activeFocus, 1000, "focus in the title");
            compare(find(form, "previewTitle").text, "Планёрка команды");
            compare(find(form, "previewDetail").text, "14 МАЯ · 10:00 · 30 МИН · 1 УЧАСТНИКА");
            verify(find(form, "formStarts:10:00").active);
            verify(find(form, "formLengths:30 мин").active);
            verify(!find(form, "formAdd").enabled, "nothing to add yet");

            keyClick(Qt.Key_Space);
            keyClick(Qt.Key_Space);
            verify(!find(form, "formAdd").enabled, "spaces are no title");
            compare(find(form, "previewTitle").text, "  ");
            keyClick(Qt.Key_Return);
            compare(closed, 0, "Return does nothing on a blank title");
            find(form, "formTitle").text = "Отчёт";

            press(find(form, "stepUp"));
            compare(find(form, "stepperValue").text, "10:30");
            verify(!find(form, "formStarts:10:00").active);
            press(find(form, "formLengths:1,5 ч"));
            press(find(form, "formGuests:0"));
            compare(find(form, "previewDetail").text, "14 МАЯ · 10:30 · 90 МИН · 0 УЧАСТНИКА");

            press(find(form, "kind:Задача"));
            compare(find(form, "formTitle").text, "Отчёт", "the title stays");
            compare(find(form, "previewDetail").text, "ЗАДАЧА · 14 МАЯ · ТЫ");
            press(find(form, "formOwners:3"));
            compare(find(form, "previewDetail").text, "ЗАДАЧА · 14 МАЯ · ОЛЕГ");
            press(find(form, "kind:Заметка"));
            compare(find(form, "previewDetail").text, "ЗАМЕТКА · 14 МАЯ");
            verify(!shown(findChild(form, "formStepper")), "a note has no rows");
            press(find(form, "kind:Встреча"));
            compare(find(form, "stepperValue").text, "10:30", "the time stays");
        }

        function test_formAddsATaskAndClosesOnCancelAndEscapeDoesNothing() {
            const form = createTemporaryObject(formComponent, root, {date: CalendarData.currentDay()});
            let closed = 0;
            form.close.connect(() => ++closed);
            press(find(form, "kind:Задача"));
            compare(form.kind, "Задача");
            verify(find(form, "formDeadlines:Сегодня").active);
            press(find(form, "formDeadlines:Завтра"));
            compare(find(form, "formDayText").text, "Завтра");
            press(find(form, "formDeadlines:Выбрать…"));
            verify(form.pickingDate, "the picker opens");
            verify(find(form, "formDeadlines:Завтра").active, "picking opens the panel, no chip changes");
            form.pickingDate = false;
            keyClick(Qt.Key_Escape);
            compare(closed, 0, "the form keeps no Escape of its own");
            press(find(form, "formCancel"));
            compare(closed, 1);
            compare(CalendarStore.tasks.length, 0, "cancel adds nothing");

            find(form, "formTitle").forceActiveFocus();
            find(form, "formTitle").text = "Собрать отчёт";
            keyClick(Qt.Key_Return);
            compare(closed, 2);
            compare(CalendarStore.tasks.length, 1);
            const added = CalendarStore.tasks[0];
            compare(added.title, "Собрать отчёт");
            compare(added.source, "Добавлено вручную");
            compare(added.day.getTime(), day(2026, 3, 12).getTime());
        }

        function test_outOfMonthCellsAreDarkAndInert() {
            let picked = 0;
            const outside = createTemporaryObject(cellComponent, root, {
                date: day(2026, 2, 28), inMonth: false,
                content: {entries: [{text: "a", dimmed: false}], more: 0}});
            outside.pick.connect(() => ++picked);
            compare(find(outside, "cellNumber").text, "", "no number outside the month");
            mouseClick(outside);
            compare(picked, 0, "a day of another month does nothing");

            const inside = createTemporaryObject(cellComponent, root, {
                date: day(2026, 3, 5), inMonth: true,
                content: {entries: [{text: "a", dimmed: false}, {text: "b", dimmed: false},
                                    {text: "c", dimmed: true}], more: 2}});
            inside.pick.connect(() => ++picked);
            compare(find(inside, "cellNumber").text, "5");
            compare(find(inside, "cellMore").text, "ещё 2");
            mouseClick(inside);
            compare(picked, 1);
            verify(inside.height >= 74);
        }

        function test_theRouteFollowsOneSelection() {
            TasksProbe.addTask("Сдать отчёт", 2026, 3, 20, true, false);
            for (let i = 0; i < 4; ++i)
                TasksProbe.addTask("Задача " + i, 2026, 3, 24, true, false);
            const route = createTemporaryObject(tasksRoute, root);
            // 1 March 2026 is a Sunday: the page starts on 23 February; 20 March is cell 25.
            const dot = find(route, "dot:25");
            verify(dot.busy, "a task's day is busy");
            verify(!find(route, "dot:26").busy);
            compare(find(route, "panelTitle").text, "СЕГОДНЯ");
            press(dot);
            compare(AppState.taskDay.getTime(), day(2026, 3, 20).getTime());
            compare(find(route, "panelTitle").text, "ПТ");
            compare(find(route, "panelDate").text, "20 МАРТА");
            verify(find(route, "dayStream").contentY > 0, "the ribbon scrolls towards the day");
            const taskRows = findChild(route, "task:" + CalendarStore.tasks[0].id);
            verify(taskRows && shown(taskRows), "the day panel lists the task");
            const counts = find(route, "countsLine").text;
            verify(counts.endsWith(" · 5 ЗАДАЧ"), counts);

            press(find(route, "dot:1"));
            compare(AppState.taskDay.getTime(), day(2026, 3, 20).getTime(), "February's days are inert");

            press(find(route, "mode:grid"));
            compare(AppState.calendarMode, "grid");
            const full = find(route, "cell:29");
            compare(find(full, "cellMore").text, "ещё 1");
            compare(find(route, "panelDate").text, "20 МАРТА", "the mode keeps the selection");

            press(find(route, "month:4"));
            compare(AppState.taskDay.getTime(), day(2026, 4, 20).getTime(), "paging keeps the day of month");
            compare(find(route, "panelMonth").text, "АПРЕЛЬ");
            press(find(route, "yearUp"));
            compare(find(route, "panelYear").text, "2027");
            press(find(route, "todayButton"));
            compare(AppState.taskDay.getTime(), day(2026, 3, 11).getTime());
            compare(find(route, "panelTitle").text, "СЕГОДНЯ");
            compare(find(route, "panelMonth").text, "МАРТ");
        }

        function test_theDayPanelAddsThroughTheForm() {
            const route = createTemporaryObject(tasksRoute, root);
            press(find(route, "addDay"));
            const form = find(route, "newEntryForm");
            press(find(form, "kind:Задача"));
            find(form, "formTitle").text = "Позвонить";
            press(find(form, "formAdd"));
            verify(!findChild(route, "newEntryForm"), "saving closes the form");
            compare(CalendarStore.tasks.length, 1);
            const id = CalendarStore.tasks[0].id;
            const row = find(route, "task:" + id);
            press(row);
            verify(CalendarStore.tasks[0].done, "ticking the row marks it done");
            verify(find(route, "dot:16").busy, "today is busy now");
        }
    }
}
