import QtQuick
import QtTest
import Sorvel.Proto

// The speakers tab's views over the real stores: the intro and its flag, the picture menu, the
// naming menu, the "…" menu of a lone voice, listening without this record's audio, and the
// contacts overlay.
Item {
    id: root
    width: 1000
    height: 800

    Component {
        id: panelComponent
        SpeakersPanel {
            width: 900
        }
    }

    TestCase {
        name: "SpeakersTab"
        when: windowShown

        function panelFor(names) {
            const item = world.addRecord(names);
            const panel = createTemporaryObject(panelComponent, root, {
                itemID: item
            });
            verify(panel);
            return panel;
        }
        function row(panel, voice) {
            const found = findChild(panel, "speakers.row." + voice);
            verify(found, "row " + voice);
            return found;
        }
        function kinds(entries) {
            return entries.map(entry => entry.kind + ":" + entry.title);
        }

        function test_introShowsUntilDismissedAndStaysAway() {
            world.setIntroSeen(false);
            const panel = panelFor(["Спикер 1"]);
            const intro = findChild(panel, "speakers.intro");
            verify(intro.visible);
            // It names new voices as the rows and the transcript do.
            verify(findChild(panel, "speakers.intro.text").text.includes("«Собеседник 1» и «Собеседник 2»"));
            mouseClick(findChild(panel, "speakers.intro.ok"));
            verify(world.introSeen());
            tryCompare(intro, "height", 0);
            const next = panelFor(["Спикер 1"]);
            compare(findChild(next, "speakers.intro").visible, false);
            compare(findChild(next, "speakers.intro").height, 0);
        }

        function test_thePictureMenuOffersRemovingOnlyAPictureThatExists() {
            world.setIntroSeen(true);
            const panel = panelFor(["Спикер 1", "Спикер 2"]);
            const first = row(panel, 100);
            mouseClick(findChild(first, "speakers.row.100.avatar"));
            tryCompare(first, "faceOpen", true);
            compare(findChild(first.faceMenu, "faceMenu.contacts").visible, true);
            compare(findChild(first.faceMenu, "faceMenu.file").visible, true);
            compare(findChild(first.faceMenu, "faceMenu.clear").visible, false);
            mouseClick(findChild(first, "speakers.row.100.avatar"));
            tryCompare(first, "faceOpen", false);
            compare(panel.speakers.faceFor, undefined);

            world.putPicture("", "Спикер 1");
            mouseClick(findChild(first, "speakers.row.100.avatar"));
            tryCompare(first, "faceOpen", true);
            compare(findChild(first.faceMenu, "faceMenu.clear").visible, true);
            mouseClick(findChild(first.faceMenu, "faceMenu.contacts"));
            tryCompare(first, "faceOpen", false);
            compare(panel.speakers.fromContacts, "Спикер 1");
            tryCompare(panel, "contactsOpen", true);
            mouseClick(panel.contactsDim, 10, 10);
            tryCompare(panel, "contactsOpen", false);
            compare(panel.speakers.fromContacts, undefined);
        }

        function test_twoVoicesOfOneNameOpenTheirMenusTogether() {
            world.setIntroSeen(true);
            const panel = panelFor(["Анна", "Анна"]);
            mouseClick(findChild(row(panel, 101), "speakers.row.101.roles"));
            tryCompare(row(panel, 100), "rolesOpen", true);
            tryCompare(row(panel, 101), "rolesOpen", true);
            // The upper row's sheet now lies over the lower row's button: its own button closes both.
            mouseClick(findChild(row(panel, 100), "speakers.row.100.roles"));
            tryCompare(row(panel, 100), "rolesOpen", false);
            tryCompare(row(panel, 101), "rolesOpen", false);
        }

        function test_theNamingMenuWithoutKnownNamesAndTyping() {
            world.setIntroSeen(true);
            const panel = panelFor(["Спикер 1"]);
            const naming = findChild(row(panel, 100), "speakers.row.100.naming");
            mouseClick(naming);
            tryCompare(naming, "opened", true);
            compare(kinds(naming.entries), ["inactive:Знакомых имён пока нет", "divider:", "item:Ввести своё…"]);
            mouseClick(findChild(naming.popup.contentItem, "speakers.row.100.naming.entry." + naming.entries[2].index));
            const field = findChild(row(panel, 100), "speakers.row.100.field");
            tryCompare(field, "visible", true);
            compare(field.text, "Спикер 1");
            verify(!naming.visible, "Готово stands in for the naming menu");
            verify(findChild(row(panel, 100), "speakers.row.100.done").visible);
        }

        function test_aLoneVoiceHasNothingToMergeAndCannotListenWithoutItsAudio() {
            world.setIntroSeen(true);
            const panel = panelFor(["Спикер 1"]);
            const more = findChild(row(panel, 100), "speakers.row.100.more");
            mouseClick(more);
            tryCompare(more, "opened", true);
            compare(more.entries.length, 0);
            compare(findChild(row(panel, 100), "speakers.row.100.listen").enabled, false);
            compare(findChild(panel, "speakers.mergeHint").visible, false);
            compare(findChild(panel, "speakers.empty").visible, false);
        }
    }
}
