import QtQuick
import QtTest
import Sorvel.Proto

// The running recording's dot in the navigation breathes on the frame tick while active, between
// 0.35 and full opacity; paused, it is full and still at once.
Item {
    width: 100
    height: 100

    NavRecordingDot {
        id: dot
        active: false
    }

    TestCase {
        name: "NavRecordingDot"
        when: windowShown

        function test_breathesWhileActiveAndStandsStillOncePaused() {
            const breath = findChild(dot, "navRecordingDot.breath");
            verify(breath !== null);
            verify(!breath.active);
            compare(dot.opacity, 1);

            dot.active = true;
            verify(breath.active);
            tryVerify(() => dot.opacity < 0.5, 10000, "it fades towards 0.35");
            verify(dot.opacity >= 0.35 - 1e-6);
            tryVerify(() => dot.opacity > 0.95, 10000, "and comes back");

            dot.active = false;
            compare(dot.opacity, 1);
            verify(!breath.active, "nothing ticks for a still dot");
        }
    }
}
