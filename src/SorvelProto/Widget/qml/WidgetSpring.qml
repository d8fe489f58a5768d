import QtQuick
import Sorvel.DesignSystem

// One damped spring for every widget view: a (response, damping fraction) pair becomes a curve that
// settles in about `response` seconds and overshoots as little as that damping lets it (none from
// 1 on). With reduce motion it is a short ease-out.
NumberAnimation {
    property real response: 0.42
    property real dampingFraction: 1

    // The peak overshoot of an underdamped spring, as the back-ease's overshoot parameter (its
    // default 1.70158 overshoots by 10 %).
    readonly property real overshoot: dampingFraction >= 1 ? 0
        : 17.0158 * Math.exp(-dampingFraction * Math.PI / Math.sqrt(1 - dampingFraction * dampingFraction))

    duration: SorvelDesign.reduceMotion ? 100 : Math.round(response * 1000)
    easing.type: SorvelDesign.reduceMotion || overshoot < 0.01 ? Easing.OutCubic : Easing.OutBack
    easing.overshoot: overshoot
}
