import QtQuick
import QtTest
import Sorvel.Proto

// A record's task rows, the add form and the home task list over the real shared stores, on
// Wednesday 11 March 2026 in Moscow.
Item {
    id: root

    width: 900
    height: 1200

    Component {
        id: taskRow
        MeetingTaskRow {
            objectName: "row"
            width: 700
            meeting: "Планёрка"
        }
    }
    Component {
        id: addForm
        AddMeetingTask {
            objectName: "add"
            width: 700
            itemID: 50
            meeting: "Планёрка"
        }
    }
    Component {
        id: homeList
        MeetingTasksHome {
            width: 300
        }
    }

    TestCase {
        name: "TaskViews"
        when: windowShown

        function init() {
            TasksProbe.reset();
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
        function part(view, name) {
            const found = findChild(view, view.objectName + "." + name);
            verify(found, "found: " + name);
            return found;
        }
        function chip(view) {
            return {icon: part(view, "chipIcon").name, text: part(view, "chipText").text,
                    note: shown(part(view, "dueNote")) ? part(view, "dueNote").text : ""};
        }

        function test_theChipFollowsTheTasksState() {
            // Not taken in yet: the summary's owner and wording, greyed.
            const loose = createTemporaryObject(taskRow, root, {itemID: 10, text: "Сверить смету",
                                                               assignee: "Анна", dueText: "к пятнице"});
            compare(chip(loose), {icon: "calendar.badge.plus", text: "К ПЯТНИЦЕ", note: ""});
            compare(part(loose, "ownerName").text, "Анна");
            const bare = createTemporaryObject(taskRow, root, {itemID: 10, text: "Без срока", y: 100});
            compare(chip(bare), {icon: "calendar.badge.plus", text: "БЕЗ СРОКА", note: ""});
            compare(part(bare, "ownerName").text, "Не определён");

            TasksProbe.absorb(11, "Планёрка", [
                {text: "Отправить отчёт", assignee: "я"},
                {text: "Позвонить в банк", assignee: "я", due: [2026, 3, 13]},
                {text: "Подготовить макет", assignee: "Анна", due: [2026, 3, 16]},
            ]);
            const mine = createTemporaryObject(taskRow, root, {itemID: 11, text: "Отправить отчёт", assignee: "я",
                                                              y: 200});
            compare(chip(mine), {icon: "calendar", text: "В КАЛЕНДАРЕ · 12 МАРТА",
                                 note: "срок не звучал - поставили на ближайший рабочий день"});
            compare(part(mine, "ownerName").text, "Ты");
            const spoken = createTemporaryObject(taskRow, root, {itemID: 11, text: "Позвонить в банк",
                                                                assignee: "я", dueText: "к пятнице", y: 300});
            compare(chip(spoken), {icon: "calendar", text: "В КАЛЕНДАРЕ · 13 МАРТА", note: "из слов «к пятнице»"});
            const other = createTemporaryObject(taskRow, root, {itemID: 11, text: "Подготовить макет",
                                                               assignee: "Анна", dueText: "в понедельник", y: 400});
            compare(chip(other), {icon: "calendar.badge.plus", text: "16 МАРТА", note: ""});

            // Under the pointer another person's task offers control; with a day it is taken at once.
            mouseMove(other, 20, 10);
            tryVerify(() => part(other, "control").opacity === 1);
            verify(!shown(part(mine, "control")));
            press(part(other, "control"));
            compare(TasksProbe.kind(11, "Подготовить макет"), "control");
            // The day is still the one said in the meeting.
            compare(chip(other), {icon: "eye", text: "НА КОНТРОЛЕ · 16 МАРТА", note: "из слов «в понедельник»"});
            tryVerify(() => part(other, "control").opacity === 0);
            verify(!part(other, "controlPanel").active);

            // The tick.
            press(part(mine, "tick"));
            compare(part(mine, "tickIcon").name, "checkmark.square.fill");
            verify(part(mine, "text").font.strikeout);
            press(part(mine, "tick"));
            compare(part(mine, "tickIcon").name, "square");

            // Picking a day makes it the user's: the note goes.
            press(part(mine, "date"));
            verify(part(mine, "duePanel").active);
            const panel = part(mine, "duePanel").item;
            panel.pick(new Date(2026, 2, 18));
            compare(chip(mine), {icon: "calendar", text: "В КАЛЕНДАРЕ · 18 МАРТА", note: ""});
            verify(!part(mine, "duePanel").active);

            // Removed: nothing drawn.
            mouseMove(mine, 20, 10);
            tryVerify(() => shown(part(mine, "remove")));
            press(part(mine, "remove"));
            verify(!mine.visible);
            compare(mine.height, 0);
        }

        function test_theOwnerMenuHoldsAtMost18() {
            TasksProbe.addPeople(25);
            const view = createTemporaryObject(taskRow, root, {itemID: 12, text: "Узнать цены", assignee: "Вера"});
            tryCompare(view.ownerMenu, "length", 18);
            compare(view.ownerMenu[0].title, "Ты");
            compare(view.ownerMenu[1].title, "Вера");
            verify(view.ownerMenu[1].checked);
            verify(!view.ownerMenu[0].checked);
            compare(view.ownerMenu[17].title, "Человек 16");
            // Choosing another owner takes the task over.
            view.ownerMenu[0].action();
            compare(part(view, "ownerName").text, "Ты");
            compare(TasksProbe.kind(12, "Узнать цены"), "mine");
        }

        function test_theAddFormLeavesOnEscapeAndCancelAndAddsOnReturn() {
            const form = createTemporaryObject(addForm, root);
            const field = part(form, "field");
            verify(!shown(field));
            press(part(form, "button"));
            verify(shown(field));
            verify(field.activeFocus);
            keyClick(Qt.Key_A);
            keyClick(Qt.Key_Escape);
            verify(!form.editing);
            verify(shown(part(form, "button")));
            compare(TasksProbe.addedCount(50), 0);

            press(part(form, "button"));
            compare(field.text, "");
            keyClick(Qt.Key_B);
            press(part(form, "cancel"));
            verify(!form.editing);
            compare(TasksProbe.addedCount(50), 0);

            press(part(form, "button"));
            field.text = "Заказать зал";
            field.textEdited();
            keyClick(Qt.Key_Return);
            verify(!form.editing);
            compare(TasksProbe.addedCount(50), 1);
            press(part(form, "button"));
            field.text = "Заказать зал";
            field.textEdited();
            keyClick(Qt.Key_Return);
            compare(TasksProbe.addedCount(50), 1);
            // A blank text adds nothing.
            press(part(form, "button"));
            field.text = "   ";
            field.textEdited();
            keyClick(Qt.Key_Return);
            compare(TasksProbe.addedCount(50), 1);
        }

        function test_theHomeListFoldsGroupsAndTheDoneTasks() {
            TasksProbe.addTask("Первая", 2026, 3, 11, true, false);
            TasksProbe.addTask("Вторая", 2026, 3, 11, true, false);
            TasksProbe.addTask("Третья", 2026, 3, 11, false, false);
            TasksProbe.addTask("Завтрашняя", 2026, 3, 12, true, false);
            TasksProbe.addTask("Сделана", 2026, 3, 10, true, true);
            TasksProbe.addTask("Тоже сделана", 2026, 3, 9, false, true);
            const home = createTemporaryObject(homeList, root);
            compare(findChild(home, "meetingTasksHome.count").text, "4");
            compare(findChild(home, "meetingTasksHome.group.0.title").text, "Сегодня");
            compare(findChild(home, "meetingTasksHome.group.1.title").text, "Завтра");
            verify(findChild(home, "meetingTasksHome.group.0.task.1"));
            verify(!findChild(home, "meetingTasksHome.group.0.task.2"));
            const more = findChild(home, "meetingTasksHome.more");
            verify(shown(more));
            compare(more.title, "Показать ещё 1");
            press(more);
            compare(more.title, "Свернуть");
            tryVerify(() => findChild(home, "meetingTasksHome.group.0.task.2"));
            press(more);
            compare(more.title, "Показать ещё 1");
            tryVerify(() => !findChild(home, "meetingTasksHome.group.0.task.2"));

            // The done tasks stay folded until asked for.
            compare(findChild(home, "meetingTasksHome.completedTitle").text, "Выполнено 2");
            compare(findChild(home, "meetingTasksHome.completedChevron").name, "chevron.right");
            verify(!findChild(home, "meetingTasksHome.completed").active);
            verify(!findChild(home, "meetingTasksHome.done.0"));
            press(findChild(home, "meetingTasksHome.completedToggle"));
            compare(findChild(home, "meetingTasksHome.completedChevron").name, "chevron.down");
            tryVerify(() => findChild(home, "meetingTasksHome.done.1"));
            compare(findChild(home, "meetingTasksHome.done.0").task.title, "Сделана");
        }

        function test_aHomeListWithTwoRowsAGroupHasNothingToShowMore() {
            TasksProbe.addTask("Первая", 2026, 3, 11, true, false);
            TasksProbe.addTask("Вторая", 2026, 3, 11, true, false);
            const home = createTemporaryObject(homeList, root);
            verify(!shown(findChild(home, "meetingTasksHome.more")));
            verify(!shown(findChild(home, "meetingTasksHome.none")));
            verify(!shown(findChild(home, "meetingTasksHome.completedToggle")));
        }
    }
}
