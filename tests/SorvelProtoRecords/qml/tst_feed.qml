import QtQuick
import QtTest
import Sorvel.Proto.Records

Item {
    id: root
    width: 900
    height: 900

    FeedSection {
        id: section
        title: "Последние записи"
        library: world.library
        stripModel: world.strip
    }
    Item {
        id: elsewhere
        activeFocusOnTab: true
    }

    TestCase {
        name: "Feed"
        when: windowShown

        function init() {
            if (section.feed.expanded)
                section.feed.toggleExpanded();
            section.width = root.width;
            world.reset();
        }

        function rows() {
            const list = [];
            for (let i = 0; i < section.children.length; ++i) {
                const child = section.children[i];
                if (child.objectName === "feedRow" && child.visible)
                    list.push(child);
            }
            return list.sort((a, b) => a.index - b.index);
        }

        function rowOf(id) {
            return rows().find(row => row.recordId === id);
        }

        function findMenuRow(item, title) {
            if (!item)
                return null;
            if (item.item !== undefined && item.item && item.item.title === title)
                return item;
            const children = item.children || [];
            for (let i = 0; i < children.length; ++i) {
                const found = findMenuRow(children[i], title);
                if (found)
                    return found;
            }
            return null;
        }

        // Opens the row's context menu and chooses "Переименовать"; gives the rename field.
        function startRenaming(row) {
            mouseClick(row, row.width / 2, row.height / 2, Qt.RightButton);
            const menu = findChild(row, "rowMenu");
            tryCompare(menu.panel.popup, "opened", true);
            const entry = findMenuRow(menu.panel.popup.contentItem, "Переименовать");
            verify(entry);
            mouseClick(entry);
            tryVerify(() => findChild(row, "renameField") !== null);
            const field = findChild(row, "renameField");
            tryCompare(field, "activeFocus", true);
            return field;
        }

        function test_emptyLibrary() {
            compare(rows().length, 0);
            compare(findChild(section, "counter").text, "пусто");
            verify(findChild(section, "emptyLine").visible);
            verify(!findChild(section, "expandControl").visible);
        }

        function test_rowsAgainstTheExpandControl() {
            for (let i = 0; i < 8; ++i)
                world.addDocument("Текст " + i);
            compare(rows().length, 8);
            verify(!findChild(section, "expandControl").visible);
            verify(!findChild(section, "emptyLine").visible);

            world.addDocument("Девятый");
            compare(rows().length, 8);
            compare(rows()[0].title, "Девятый");
            const button = findChild(section, "expandButton");
            verify(findChild(section, "expandControl").visible);
            compare(button.title, "ПОКАЗАТЬ ЕЩЁ 1");
            compare(findChild(section, "counter").text, "0 записей · 9 файлов");

            world.clearSeen();
            mouseClick(button);
            compare(rows().length, 9);
            compare(button.title, "СВЕРНУТЬ");
            compare(world.sounds, ["swipe_left"]);
            mouseClick(button);
            compare(rows().length, 8);
            compare(button.title, "ПОКАЗАТЬ ЕЩЁ 1");
        }

        function test_compactBelowItsWidth() {
            const id = world.addRecording("Созвон");
            section.width = 736;
            let row = rowOf(id);
            verify(row.wide);
            verify(findChild(row, "kindLabel").visible);
            compare(findChild(row, "kindLabel").text, "ЗАПИСЬ");
            section.width = 735;
            row = rowOf(id);
            verify(!row.wide);
            verify(!findChild(row, "kindLabel").visible);
            // The status line sits under the title in the compact layout.
            const status = findChild(row, "statusLine");
            compare(status.text, "расшифровываю");
            verify(status.visible);
            verify(status.y > 0);
        }

        function test_clickOpensTheRecord() {
            const id = world.addDocument("Документ");
            world.clearSeen();
            mouseClick(rowOf(id));
            compare(world.opened, [id + ":recordings"]);
            compare(world.sounds, ["swipe_right"]);
        }

        function test_renameCommitsOnceOnReturn() {
            const full = "Очень длинное название записи, которое в списке показано короче, чем оно есть на самом деле";
            const id = world.addRecording(full);
            const field = startRenaming(rowOf(id));
            compare(field.text, full);
            field.text = "  Новое имя  ";
            keyClick(Qt.Key_Return);
            compare(world.titleOf(id), "Новое имя");
            compare(section.feed.renamingID, -1);
            tryVerify(() => findChild(rowOf(id), "renameField") === null);
            wait(50);
            compare(world.renames, 1);
            compare(world.sounds.filter(sound => sound === "tap_chirp").length, 1);
        }

        function test_escapeKeepsTheTitle() {
            const id = world.addRecording("Было");
            const field = startRenaming(rowOf(id));
            field.text = "Стало";
            keyClick(Qt.Key_Escape);
            compare(section.feed.renamingID, -1);
            tryVerify(() => findChild(rowOf(id), "renameField") === null);
            wait(50);
            compare(world.titleOf(id), "Было");
            compare(world.renames, 0);
        }

        function test_focusLossCommitsOnce() {
            const id = world.addRecording("Было");
            const field = startRenaming(rowOf(id));
            field.text = "Стало";
            elsewhere.forceActiveFocus();
            compare(world.titleOf(id), "Стало");
            compare(section.feed.renamingID, -1);
            tryVerify(() => findChild(rowOf(id), "renameField") === null);
            wait(50);
            compare(world.renames, 1);
        }
    }
}
