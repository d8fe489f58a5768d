import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Sorvel.Proto.Design

Item {
    id: root
    width: 640
    height: 480

    property int chosen: 0

    Button {
        id: behind
        x: 20
        y: 400
        width: 120
        height: 40
        checkable: true
        text: "behind"
    }

    ProtoMenu {
        id: menu
        x: 400
        y: 20
        width: 120
        height: 30
        items: [
            MenuItem { title: "Первый"; action: function () { root.chosen += 1; } },
            MenuItem { title: "Второй"; checked: true; shortcut: "Ctrl+K" },
            MenuItem { title: "Удалить"; destructive: true }
        ]

        Text { text: "Меню" }
    }

    IconButton {
        id: iconButton
        x: 20
        y: 20
        name: "plus"
        hint: "Добавить"
        shortcut: "Ctrl+N"
    }

    TestCase {
        name: "Menus"
        when: windowShown

        function init() {
            menu.open = false;
            tryCompare(menu.panel.popup, "visible", false);
            behind.checked = false;
            root.chosen = 0;
        }

        function openMenu() {
            mouseClick(menu);
            compare(menu.open, true);
            tryCompare(menu.panel.popup, "visible", true);
            tryCompare(menu.panel.popup, "opened", true);
        }

        function test_escapeCloses() {
            openMenu();
            keyClick(Qt.Key_Escape);
            tryCompare(menu.panel.popup, "visible", false);
            compare(menu.open, false);
        }

        function test_pressOutsideClosesAndReachesTheControlBehind() {
            openMenu();
            mouseClick(behind);
            tryCompare(menu.panel.popup, "visible", false);
            compare(menu.open, false);
            compare(behind.checked, true);
        }

        function test_triggerTogglesTheMenu() {
            openMenu();
            mouseClick(menu);
            tryCompare(menu.panel.popup, "visible", false);
            compare(menu.open, false);
        }

        function test_choosingARowClosesThenActs() {
            openMenu();
            const popup = menu.panel.popup;
            // The panel hangs under the trigger with its right edge on the trigger's.
            const topLeft = popup.contentItem.mapToItem(root, 0, 0);
            compare(topLeft.x + popup.width, menu.x + menu.width);
            compare(topLeft.y, menu.y + menu.height + 8);
            mouseClick(root, topLeft.x + 40, topLeft.y + 17);
            tryCompare(popup, "visible", false);
            compare(menu.open, false);
            compare(root.chosen, 1);
        }

        function test_pressInsideThePanelKeepsItOpen() {
            openMenu();
            const popup = menu.panel.popup;
            const topLeft = popup.contentItem.mapToItem(root, 0, 0);
            // The hairline between two rows belongs to no row.
            mousePress(root, topLeft.x + 40, topLeft.y + 34);
            mouseRelease(root, topLeft.x + 40, topLeft.y + 34);
            wait(50);
            compare(popup.visible, true);
            compare(menu.open, true);
        }

        function test_openAndCloseBeforeTheDeferredShowShowsNothing() {
            menu.open = true;
            menu.open = false;
            wait(50);
            compare(menu.panel.popup.visible, false);
        }
    }

    TestCase {
        name: "Tips"
        when: windowShown

        function test_hoverShowsTheTipAndLeavingHidesIt() {
            mouseMove(root, 300, 300);
            compare(iconButton.tip.shown, false);
            mouseMove(iconButton, 17, 17);
            tryCompare(iconButton.tip, "shown", true);
            compare(iconButton.tip.side, "bottom");
            mouseMove(root, 300, 300);
            tryCompare(iconButton.tip, "shown", false);
        }
    }
}
