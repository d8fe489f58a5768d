import QtQuick
import QtTest
import Sorvel.Proto

// The call offer over the shared detector: its title, no ring without a countdown, and the
// checkbox that stores the automatic-recording preference.
Item {
    id: root
    width: 420
    height: 80

    CallOffer {
        id: offer
        width: 404
    }

    TestCase {
        name: "CallOffer"
        when: windowShown

        function cleanup() {
            CallAutoRecord.autoRecord = true;
        }

        function test_theOfferSaysItStartsAndTheCheckboxTurnsAutomaticRecordingOff() {
            compare(findChild(offer, "callOffer.title").text, "НАЧИНАЮ ЗАПИСЬ");
            compare(offer.height, 44);
            verify(CallAutoRecord.autoRecord);
            verify(!findChild(offer, "callOffer.ring").visible, "no countdown, no ring");
            const never = findChild(offer, "callOffer.never");
            verify(!never.Accessible.checked);
            mouseClick(never);
            verify(!CallAutoRecord.autoRecord);
            verify(never.Accessible.checked);
            mouseClick(never);
            verify(CallAutoRecord.autoRecord);
        }
    }
}
