import QtQuick
import QtTest
import Sorvel.Proto

// The sidebar's update offer over the live updater: nothing until a verified update waits, then
// the card in the wide column and the icon in the collapsed one, with the row's texts; a press
// goes to the installer, whose busy check answers while a recording starts.
Item {
    id: root

    width: 300
    height: 400

    UpdateOfferSlot {
        id: slot
        width: 200
    }

    TestCase {
        name: "UpdateOfferSlot"
        when: windowShown

        function find(name) {
            return findChild(slot, name);
        }

        function init() {
            slot.compact = false;
        }

        function test_1_nothingUntilAnUpdateIsVerified() {
            verify(!UpdateRow.offered);
            verify(!find("updateOffer.card").visible);
            verify(!find("updateOffer.icon").visible);
            compare(slot.implicitHeight, 0);
            UpdateProbe.offerUpdate();
            tryVerify(() => UpdateRow.offered, 10000);
        }

        function test_2_theWideColumnShowsTheCard() {
            const card = find("updateOffer.card");
            verify(card.visible);
            verify(!find("updateOffer.icon").visible);
            compare(find("updateOffer.version").text, "1.4.0");
            compare(find("updateOffer.status").text, UpdateRow.cardStatus);
            verify(UpdateRow.cardStatus.startsWith("Сейчас "));
            compare(find("updateOffer.install").title, "Установить");
            compare(card.Accessible.name, "Скачал и проверил обновление SORVEL 1.4.0, сейчас "
                    + UpdateRow.cardStatus.substring("Сейчас ".length));
            tryVerify(() => slot.height > 100);
        }

        function test_3_theCollapsedColumnShowsTheIcon() {
            slot.compact = true;
            const icon = find("updateOffer.icon");
            verify(icon.visible);
            verify(!find("updateOffer.card").visible);
            compare(icon.hint, "Обновление SORVEL 1.4.0 готово: установить");
            tryCompare(slot, "height", icon.implicitHeight);
        }

        function test_4_pressingInstallAsksTheInstaller_data() {
            return [{ tag: "card", compact: false, control: "updateOffer.install" },
                    { tag: "icon", compact: true, control: "updateOffer.icon" }];
        }
        function test_4_pressingInstallAsksTheInstaller(data) {
            slot.compact = data.compact;
            const control = find(data.control);
            // Pressable once the slot has grown (or shrunk) around it.
            tryVerify(() => control.visible && control.width > 0
                      && control.mapToItem(slot, 0, control.height).y <= slot.height);
            UpdateProbe.setRecordingStarts(true);
            mouseClick(control);
            tryCompare(AppState, "undoNotice",
                       "Сейчас идёт запись — установить обновление можно, когда она закончится.");
            UpdateProbe.setRecordingStarts(false);
            // Postponed: still offered, nothing replacing.
            verify(UpdateRow.offered);
            verify(!UpdateRow.replacing);
            AppState.dismissNotice();
        }
    }
}
