import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Sorvel.DesignSystem
import Sorvel.Proto.Design

Item {
    id: root
    width: 640
    height: 480

    property int mains: 0
    property int pauses: 0
    property int iconClicks: 0

    IconButton {
        id: held
        x: 20
        y: 20
        name: "trash"
        onClicked: root.iconClicks += 1
    }
    IconButton {
        id: low
        x: 20
        y: 440
        name: "plus"
        hint: "Добавить"
    }
    CapsButton {
        id: caps
        x: 100
        y: 20
        title: "Отмена"
        kind: "quiet"
    }
    SorvelRecordingStrip {
        id: strip
        x: 200
        y: 100
        timerText: "01:02"
        mainButton: ({ glyph: "stopSquare", tone: "accent", isEnabled: false, isBusy: true, accessibilityLabel: "Стоп" })
        pauseButton: ({ glyph: "icon", icon: "pause", tone: "secondary", isEnabled: true, accessibilityLabel: "Пауза" })
        onMain: root.mains += 1
        onPause: root.pauses += 1
    }
    SorvelSegmentedControl {
        id: segments
        x: 200
        y: 200
        width: 300
        options: [{ id: "day", label: "День" }, { id: "week", label: "Неделя" }]
        selection: "day"
    }
    SorvelTextField {
        id: field
        x: 200
        y: 280
        width: 300
    }
    StatusBadge {
        id: badge
        x: 200
        y: 360
        title: "Обработка"
        tone: "warning"
        showsIndicator: true
    }

    TestCase {
        name: "Controls"
        when: windowShown

        function test_pressIsTrackedUntilReleaseWherever() {
            mousePress(held, 17, 17);
            compare(held.pressedDown, true);
            mouseMove(root, 300, 300);
            compare(held.pressedDown, true);
            mouseRelease(root, 300, 300);
            compare(held.pressedDown, false);
            compare(root.iconClicks, 0);
            mouseClick(held, 17, 17);
            compare(root.iconClicks, 1);
        }

        function test_aButtonWithoutHintHasNoTip() {
            mouseMove(held, 17, 17);
            wait(500);
            compare(held.tip.shown, false);
            compare(held.Accessible.name, "");
            mouseMove(root, 300, 300);
        }

        function test_bottomTipNearTheWindowBottomShowsAbove() {
            mouseMove(low, 17, 17);
            tryCompare(low.tip, "shown", true);
            compare(low.tip.side, "top");
            mouseMove(root, 300, 300);
            tryCompare(low.tip, "shown", false);
        }

        function test_capsButtonShowsItsTitleInCapitals() {
            compare(caps.contentItem.children[0].text, "ОТМЕНА");
        }

        function test_stripReportsOnlyEnabledPresses() {
            mouseClick(strip.mainControl);
            compare(root.mains, 0); // busy but not enabled
            mouseClick(strip.pauseControl);
            compare(root.pauses, 1);
        }

        function test_segmentSetsTheSelection() {
            mouseClick(segments, 225, 19);
            compare(segments.selection, "week");
        }

        function test_aPressInTheFramePaddingFocusesTheInput() {
            compare(field.isFocused, false);
            mouseClick(field, 4, 21);
            compare(field.isFocused, true);
        }

        function test_badgePulseFollowsIsPulsing() {
            compare(badge.pulseExpanded, false);
            badge.isPulsing = true;
            compare(badge.pulseExpanded, true);
            badge.isPulsing = false;
            compare(badge.pulseExpanded, false);
        }
    }
}
