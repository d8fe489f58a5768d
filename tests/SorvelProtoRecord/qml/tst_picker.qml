import QtQuick
import QtTest
import Sorvel.Proto

// The application picker over a scripted listing: which notice the grid shows, the foot's notes,
// a pick in its order, and every way out that leaves the choice alone.
Item {
    id: root
    width: 1224
    height: 780

    property int picks: 0
    property int closes: 0

    Component {
        id: pickerComponent
        AppPickerPopup {
            anchors.fill: parent
            onPick: root.picks++
            onClose: root.closes++
        }
    }

    TestCase {
        name: "AppPickerPopup"
        when: windowShown

        function open() {
            picks = 0;
            closes = 0;
            probe.reset();
            return createTemporaryObject(pickerComponent, root);
        }
        function noticeText(picker) {
            const notice = findChild(picker, "appPicker.notice");
            return notice.visible ? notice.text : "";
        }

        function test_theGridsNoticeFollowsTheListing() {
            probe.script([], true, false, "");
            let picker = open();
            tryCompare(RecordingSetup, "loading", false);
            compare(noticeText(picker), "Сейчас ни одно приложение не держит звук");
            picker.destroy();

            probe.script([], true, true, "");
            picker = open();
            tryCompare(RecordingSetup, "loading", true);
            compare(noticeText(picker), "Смотрю, что запущено");
            // Escape while still loading closes; the refresh still completes.
            keyClick(Qt.Key_Escape);
            compare(closes, 1);
            probe.release();
            tryCompare(RecordingSetup, "loading", false);
            compare(noticeText(picker), "Сейчас ни одно приложение не держит звук");
            picker.destroy();

            probe.script([], true, false, "сервер молчит");
            picker = open();
            tryCompare(RecordingSetup, "loading", false);
            compare(noticeText(picker), "Не удалось получить список приложений");
            verify(!findChild(picker, "appPicker.cell.0"));
            mouseClick(findChild(picker, "appPicker.cancel"));
            compare(closes, 1);
            compare(RecordingSetup.source, "both");
            picker.destroy();

            probe.script([{"id": "a", "name": "Alpha", "sounding": false}, {"id": "b", "name": "Beta", "sounding": false}],
                         false, false, "");
            picker = open();
            tryCompare(RecordingSetup, "loading", false);
            compare(noticeText(picker), "");
            verify(findChild(picker, "appPicker.unfiltered").visible);
            verify(findChild(picker, "appPicker.blocked").visible);
            compare(findChild(picker, "appPicker.blocked").text, "Система не даёт доступ к звуку приложений");
        }

        function test_aPickChoosesTheApplicationThenStartsAndTheBackdropOnlyCloses() {
            probe.script([{"id": "org.example.Meet", "name": "Example Meet", "sounding": true},
                          {"id": "x", "name": "Silent", "sounding": false}], true, false, "");
            const picker = open();
            tryCompare(RecordingSetup, "loading", false);
            verify(!findChild(picker, "appPicker.unfiltered").visible);
            verify(!findChild(picker, "appPicker.blocked").visible);
            verify(!findChild(picker, "appPicker.cell.1"), "only the sounding application is offered");

            // The microphone switch is written at once and stays after a cancel.
            mouseClick(findChild(picker, "appPicker.plusMic"));
            compare(RecordingSetup.plusMic, false);
            mouseClick(root, 5, 5);
            compare(closes, 1);
            compare(RecordingSetup.source, "both");
            compare(RecordingSetup.plusMic, false);

            const cell = findChild(picker, "appPicker.cell.0");
            verify(cell);
            mouseClick(cell);
            compare(picks, 1);
            compare(RecordingSetup.source, "app");
            compare(RecordingSetup.appID, "org.example.Meet");
            compare(RecordingSetup.appName, "Example Meet");
        }
    }
}
