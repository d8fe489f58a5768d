import QtQuick
import QtTest
import Sorvel.Proto

// The voice library's reset confirmation over the real stores.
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
            const screen = createTemporaryObject(screenComponent, root);
            verify(screen);
            const reset = findChild(screen, "voicesScreen.reset");
            tryCompare(findChild(screen, "voicesScreen.footer"), "visible", true);
            compare(findChild(screen, "voicesScreen.resetWarning").visible, false);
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
    }
}
