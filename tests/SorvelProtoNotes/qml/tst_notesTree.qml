import QtQuick
import QtTest
import Sorvel.Proto

// The notes tree column over the real notes state and a notes folder in the test's home: what a
// header takes as a drop, and the column's width limits.
Item {
    id: root

    width: 900
    height: 700

    Component {
        id: treeComponent
        NotesTree {
            height: 600
        }
    }
    // A drag from outside the application: plain text only, as a file manager or editor gives it.
    Rectangle {
        id: outside
        width: 20
        height: 20
        Drag.dragType: Drag.Internal
        Drag.keys: ["text/plain"]
        Drag.mimeData: ({
                "text/plain": "/home/u/.ssh"
            })
    }
    // The notes' own type, but a path that is no item of the tree.
    Rectangle {
        id: stranger
        width: 20
        height: 20
        readonly property string notePath: "/home/u/.ssh"
        Drag.dragType: Drag.Internal
        Drag.keys: ["application/x-sorvel-note"]
    }

    TestCase {
        name: "NotesTree"
        when: windowShown

        property var tree: null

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
        function init() {
            NotesProbe.write("Проект/План.md", "Пункты");
            NotesProbe.write("Meetings/Итоги.md", "");
            tree = createTemporaryObject(treeComponent, root, {
                    "width": 372
                });
            verify(tree);
            tryVerify(() => find(tree, "notesTree.header.ПРОЕКТ") !== null);
        }

        function dropOn(source, header) {
            const centre = header.mapToItem(root, header.width / 2, header.height / 2);
            source.x = centre.x;
            source.y = centre.y;
            source.Drag.active = true;
            wait(20);
            const accepted = header.targeted;
            const action = source.Drag.drop();
            source.Drag.active = false;
            return {
                "targeted": accepted,
                "action": action
            };
        }

        function test_outsideTextIsRefusedAndMovesNothing() {
            const header = find(tree, "notesTree.header.MEETINGS");
            verify(header);
            const result = dropOn(outside, header);
            verify(!result.targeted, "the header does not light up for outside text");
            compare(result.action, Qt.IgnoreAction);
            verify(NotesProbe.exists(NotesProbe.path("Проект/План.md")));
            verify(!NotesProbe.exists(NotesProbe.path("Meetings/.ssh")));
        }
        function test_aPathThatIsNoNoteIsRefused() {
            const header = find(tree, "notesTree.header.MEETINGS");
            const result = dropOn(stranger, header);
            verify(!result.targeted);
            compare(result.action, Qt.IgnoreAction);
            verify(!NotesProbe.exists(NotesProbe.path("Meetings/.ssh")));
        }
        function test_theColumnKeepsBetween320And460() {
            const column = find(tree, "notesTree.column");
            verify(column);
            const widths = [[200, 320], [320, 320], [372, 372], [460, 460], [700, 460]];
            for (const [offered, kept] of widths) {
                tree.width = offered;
                compare(column.width, kept, "offered " + offered);
            }
        }
    }
}
