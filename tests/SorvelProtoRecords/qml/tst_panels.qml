import QtQuick
import QtTest
import Sorvel.Proto.Records

Item {
    id: root
    width: 900
    height: 700

    ExportPanels {
        id: panels
        anchors.fill: parent
    }

    TestCase {
        name: "ExportPanels"
        when: windowShown

        function init() {
            world.reset();
        }

        function test_aSaveDialogProposesTheNameAndGivesThePath() {
            world.askToSave("Планёрка.srt");
            const dialog = findChild(panels, "saveDialog");
            tryCompare(dialog, "visible", true);
            compare(dialog.acceptLabel, "Сохранить");
            verify(decodeURIComponent(String(dialog.currentFile)).endsWith("/Планёрка.srt"), String(dialog.currentFile));
            dialog.accept();
            tryVerify(() => world.answer.endsWith("/Планёрка.srt"), 2000, world.answer);
        }

        function test_theFolderDialogCarriesTheMessageInItsTitle() {
            world.askForFolder("Куда положить 3 расшифровки");
            const dialog = findChild(panels, "folderDialog");
            tryCompare(dialog, "visible", true);
            compare(dialog.title, "Куда положить 3 расшифровки");
            compare(dialog.acceptLabel, "Выгрузить");
            dialog.reject();
            tryCompare(world, "answer", "<отмена>");
        }
    }
}
