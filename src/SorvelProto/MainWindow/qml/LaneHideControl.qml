import QtQuick
import Sorvel.Proto

// The hide button wired to the root state; nothing on the library screen, where the lane stays.
Loader {
    active: AppState.route !== "library"
    sourceComponent: LaneHideButton {
        peeking: AppState.laneHidden
        onClicked: {
            if (AppState.laneHidden)
                AppState.restoreLane();
            else
                AppState.toggleLane();
        }
    }
}
