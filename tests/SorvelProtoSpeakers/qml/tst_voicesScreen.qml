import QtQuick
import QtTest
import Sorvel.Proto

// The voice library over the real stores: the reset confirmation, one card's samples at a
// time, the contacts picker from a card's picture menu and the person sheet of a name card.
Item {
    id: root
    width: 1000
    height: 800

    Component {
        id: screenComponent
        VoicesScreen {
            anchors.fill: parent
        }
    }

    TestCase {
        name: "VoicesScreen"
        when: windowShown

        function test_theResetAsksFirstAndCancelLeavesItAsItWas() {
            world.addPerson("Вера");
            world.addRecord(["Спикер 1"]);
            // Laid out, so the list knows where its end is.
            const screen = shownScreen();
            const reset = findChild(screen, "voicesScreen.reset");
            tryCompare(findChild(screen, "voicesScreen.footer"), "visible", true);
            compare(findChild(screen, "voicesScreen.resetWarning").visible, false);
            // Below the cards, where a user scrolls to.
            findChild(screen, "voicesScreen.list").positionViewAtEnd();
            waitForRendering(screen);
            mouseClick(reset);
            tryCompare(findChild(screen, "voicesScreen.resetWarning"), "visible", true);
            compare(reset.visible, false);
            mouseClick(findChild(screen, "voicesScreen.resetCancel"));
            tryCompare(reset, "visible", true);
            compare(findChild(screen, "voicesScreen.resetWarning").visible, false);
            mouseClick(reset);
            mouseClick(findChild(screen, "voicesScreen.resetConfirm"));
            tryCompare(reset, "visible", true);
            compare(findChild(screen, "voicesScreen.status").text.indexOf("человек") > 0, true);
        }
   
        // The screen once its cards are laid out where a click finds them.
        function shownScreen() {
            const screen = createTemporaryObject(screenComponent, root);
            verify(screen);
            waitForRendering(screen);
            return screen;
        }
        function cardRow(screen, person) {
            const key = "voicesScreen.card." + person.toUpperCase();
            const found = findChild(screen, key + ".row");
            verify(found, key);
            return found;
        }

        function test_oneCardShowsItsSamplesAtATime() {
            const item = world.addRecord(["Спикер 1", "Спикер 2"]);
            const olga = world.addPerson("Ольга");
            const pavel = world.addPerson("Павел");
            world.bind(olga, 100, item);
            world.bind(pavel, 101, item);
            const screen = shownScreen();
            const olgaKey = "voicesScreen.card." + olga.toUpperCase();
            const pavelKey = "voicesScreen.card." + pavel.toUpperCase();
            // Павел's card comes below Ольга's, so opening it moves nothing above it.
            mouseClick(findChild(cardRow(screen, pavel), pavelKey + ".expand"));
            tryCompare(screen.library, "opened", pavel.toUpperCase());
            tryVerify(() => findChild(screen, "voicesScreen.sample." + item + ":101") !== null);
            waitForRendering(screen);
            mouseClick(findChild(cardRow(screen, olga), olgaKey + ".expand"));
            tryCompare(screen.library, "opened", olga.toUpperCase());
            tryVerify(() => findChild(screen, "voicesScreen.sample." + item + ":101") === null);
            verify(findChild(screen, "voicesScreen.sample." + item + ":100"));
            verify(!findChild(screen, "voicesScreen.sample." + item + ":100.split").visible, "a lone sample");
            // A tap on the row beside its buttons closes it again.
            mouseClick(cardRow(screen, olga), 200, 10);
            tryCompare(screen.library, "opened", undefined);
            tryVerify(() => findChild(screen, "voicesScreen.samples") === null);
        }

        function test_theContactsPickerClosesOnAClickOnTheDimmedLayer() {
            const item = world.addRecord(["Спикер 1"]);
            const nina = world.addPerson("Нина");
            world.bind(nina, 100, item);
            const screen = shownScreen();
            const row = cardRow(screen, nina);
            mouseClick(findChild(row, "voicesScreen.card." + nina.toUpperCase() + ".avatar"));
            tryCompare(row, "faceOpen", true);
            mouseClick(findChild(row.faceMenu, "faceMenu.contacts"));
            tryCompare(row, "faceOpen", false);
            compare(screen.library.fromContacts, "Нина");
            compare(screen.library.contactsPerson, nina);
            tryCompare(screen, "contactsOpen", true);
            mouseClick(screen.contactsDim, 10, 10);
            tryCompare(screen, "contactsOpen", false);
            compare(screen.library.fromContacts, undefined);
            compare(screen.library.faceFor, undefined);
        }

        function test_aNameCardOpensThePersonSheetForAllItsVoices() {
            world.addRecord(["Глеб"]);
            world.addRecord(["Глеб"]);
            const screen = shownScreen();
            const row = findChild(screen, "voicesScreen.card.имя:глеб.row");
            verify(row);
            compare(findChild(row, "voicesScreen.card.имя:глеб.expand").visible, false);
            mouseClick(row, 200, 10);
            compare(screen.library.opened, undefined, "a name card has no samples");
            mouseClick(findChild(row, "voicesScreen.card.имя:глеб.roles"));
            tryCompare(row, "rolesOpen", true);
            const sheet = findChild(row, "personSheet");
            verify(sheet);
            compare(sheet.sheet.name, "Глеб");
            mouseClick(findChild(row, "voicesScreen.card.имя:глеб.roles"));
            tryCompare(row, "rolesOpen", false);
            compare(screen.library.rolesFor, undefined);
        }
    }
}
