import QtQuick
import QtTest
import Sorvel.Proto

// One note row over the real notes state and a notes folder in the test's home: its highlight,
// a caller's own selection, the action strip and the context menu.
Item {
    id: root

    width: 500
    height: 400

    Component {
        id: rowComponent
        NoteRow {
            objectName: "row"
            width: 372
        }
    }

    TestCase {
        name: "NoteRow"
        when: windowShown

        function find(item, name) {
            if (!item)
                return null;
            if (item.objectName === name)
                return item;
            const children = item.children;
            for (let i = 0; i < children.length; ++i) {
                const found = find(children[i], name);
                if (found)
                    return found;
            }
            return null;
        }
        function makeRow(relative, properties) {
            NotesState.load();
            const node = NotesState.noteRow(NotesProbe.normalised(relative));
            verify(node.url !== undefined, relative + " is in the tree");
            const settings = Object.assign({
                    "node": node
                }, properties || {});
            const row = createTemporaryObject(rowComponent, root, settings);
            verify(row);
            return row;
        }
        function init() {
            NotesProbe.write("Проект/План.md", "Пункты");
            NotesProbe.write("Проект/Смета.md", "");
            NotesProbe.write("Поездка.md", "Окна");
            NotesState.load();
        }

        function test_theOpenNoteIsLitUnlessTheCallerDecides() {
            const plan = makeRow("Проект/План.md");
            NotesState.openNote(plan.url);
            verify(plan.active);
            const plain = makeRow("Проект/План.md", {
                    "isSelected": false
                });
            verify(!plain.active, "the caller's false wins over the open note");
            const lit = makeRow("Поездка.md", {
                    "isSelected": true
                });
            verify(lit.active, "the caller's true wins over the selection");
            compare(find(plan, "row.size").text, "12 байт");
            compare(find(plan, "row.kind").text, "Заметка");
        }
        function test_aCallersSelectActionReplacesOpening() {
            const trip = makeRow("Поездка.md");
            NotesState.openNote(NotesProbe.normalised("Проект/План.md"));
            let chosen = 0;
            trip.selectAction = () => ++chosen;
            mouseClick(find(trip, "row.line"));
            compare(chosen, 1);
            compare(NotesState.selected, NotesProbe.normalised("Проект/План.md"), "the row opened nothing itself");
            trip.selectAction = null;
            mouseClick(find(trip, "row.line"));
            compare(NotesState.selected, trip.url);
        }
        function test_theMenuMovesAnywhereButTheNotesOwnFolder() {
            const plan = makeRow("Проект/План.md");
            mouseClick(find(plan, "row.line"), 30, 20, Qt.RightButton);
            const menu = find(plan, "row.menu");
            tryVerify(() => menu.open);
            const targets = menu.targets.map(t => t.title + (t.enabled ? "+" : "-"));
            compare(targets, ["Проект-", "Без папки+"]);
            menu.open = false;
        }
        function test_theStripsDeleteClosesTheStripAndTrashesTheNote() {
            const estimate = makeRow("Проект/Смета.md");
            const strip = find(estimate, "row.stripDelete");
            verify(!strip.visible);
            mouseClick(find(estimate, "row.disclosure"));
            verify(estimate.open);
            verify(strip.visible);
            mouseClick(strip);
            verify(!estimate.open, "the strip closes before the note goes");
            tryVerify(() => !NotesProbe.exists(NotesProbe.path("Проект/Смета.md")), 5000);
        }
    }
}
