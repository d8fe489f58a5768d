import QtQuick
import QtTest
import Sorvel.Proto

// The add screen's queue block over a real import queue: the counts, a row per job with its stage
// or failure and the actions that fit it, and what clearing and cancelling leave.
Item {
    id: root

    width: 900
    height: 600

    Component {
        id: sectionOf
        QueueSection {
            width: 900
            queue: ImportProbe.queue
        }
    }

    TestCase {
        name: "QueueSection"
        when: windowShown

        function findAll(item, name, found) {
            if (item.objectName === name && item.visible)
                found.push(item);
            for (let i = 0; i < item.children.length; ++i)
                findAll(item.children[i], name, found);
            return found;
        }
        // What the block shows of that name, top to bottom as on the screen, once its list has laid
        // out the queue's last change (a list does so once a frame, and makes its rows in any order).
        function shown(section, name) {
            for (const list of findAll(section, "queueSection.rows", []))
                list.forceLayout();
            return findAll(section, name, []).sort((a, b) => a.mapToItem(root, 0, 0).y - b.mapToItem(root, 0, 0).y);
        }
        function texts(section, name) {
            return shown(section, name).map(item => item.text);
        }

        function test_rowsCountsAndActions() {
            ImportProbe.fill();
            const section = createTemporaryObject(sectionOf, root);
            verify(section);
            // A failed job is counted apart from the done ones, and the jobs in work come first,
            // each group in the queue's own order.
            compare(texts(section, "queueSection.counts"), ["2 в работе · 1 готово · 1 не вышло"]);
            compare(shown(section, "queueSection.clear").length, 1);
            compare(texts(section, "queueSection.title"), ["Планёрка", "Видео с youtube.com", "Сбой", "Готово"]);
            compare(texts(section, "queueSection.detail"), ["Встречи · расшифровываю",
                                                            "www.youtube.com · качаю звук по ссылке · 42%",
                                                            "Модель не загрузилась", "Встречи · готово"]);
            compare(texts(section, "queueSection.stage"), ["РАСШИФРОВЫВАЮ", "КАЧАЮ ЗВУК ПО ССЫЛКЕ · 42%"]);
            compare(shown(section, "queueSection.cancel").length, 2);
            compare(shown(section, "queueSection.retry").length, 1);
            compare(shown(section, "queueSection.remove").length, 1);
            compare(shown(section, "queueSection.open").length, 1);

            // "очистить" takes the failed and the done job.
            mouseClick(shown(section, "queueSection.clear")[0]);
            tryCompare(section.queue, "count", 2);
            compare(texts(section, "queueSection.counts"), ["2 в работе · 0 готово"]);
            compare(shown(section, "queueSection.clear").length, 0);

            // "ОТМЕНИТЬ" on the first row removes that job only.
            waitForRendering(section);
            mouseClick(shown(section, "queueSection.cancel")[0]);
            tryCompare(section.queue, "count", 1);
            compare(texts(section, "queueSection.title"), ["Видео с youtube.com"]);
        }

        function test_aFailedJobIsRetried() {
            ImportProbe.fill();
            const section = createTemporaryObject(sectionOf, root);
            mouseClick(shown(section, "queueSection.retry")[0]);
            tryCompare(section.queue, "finished", 1);
            compare(shown(section, "queueSection.retry").length, 0);
            compare(texts(section, "queueSection.counts"), ["3 в работе · 1 готово"]);
            compare(texts(section, "queueSection.title"), ["Планёрка", "Сбой", "Видео с youtube.com", "Готово"]);
            verify(texts(section, "queueSection.detail").indexOf("Встречи · в очереди") >= 0);
        }

        function rowsOf(section) {
            const rows = {};
            const walk = item => {
                if (item.objectName.startsWith("queueSection.row."))
                    rows[item.objectName] = item;
                for (let i = 0; i < item.children.length; ++i)
                    walk(item.children[i]);
            };
            walk(section);
            return rows;
        }
        function sameRows(before, after, except) {
            return Object.keys(before).filter(name => name !== except && before[name] !== after[name]);
        }

        // A job's step redraws its own row: the other rows of a long batch stay as they are,
        // whether the job changes group or not.
        function test_aJobsStepRedrawsItsOwnRowOnly() {
            ImportProbe.fill();
            const section = createTemporaryObject(sectionOf, root);
            const first = "queueSection.row." + ImportProbe.jobID(0);
            let before = rowsOf(section);
            compare(Object.keys(before).length, 4);

            ImportProbe.step(3, 0.8);
            compare(sameRows(before, rowsOf(section), ""), []);
            compare(texts(section, "queueSection.stage"), ["РАСШИФРОВЫВАЮ", "КАЧАЮ ЗВУК ПО ССЫЛКЕ · 80%"]);

            before = rowsOf(section);
            ImportProbe.finish(0);
            compare(texts(section, "queueSection.title"), ["Видео с youtube.com", "Планёрка", "Сбой", "Готово"]);
            compare(sameRows(before, rowsOf(section), first), []);

            before = rowsOf(section);
            mouseClick(shown(section, "queueSection.retry")[0]);
            tryCompare(section.queue, "finished", 2);
            compare(texts(section, "queueSection.title"), ["Сбой", "Видео с youtube.com", "Планёрка", "Готово"]);
            compare(sameRows(before, rowsOf(section), "queueSection.row." + ImportProbe.jobID(1)), []);
        }
    }
}
