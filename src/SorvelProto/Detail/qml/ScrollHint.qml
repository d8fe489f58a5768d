import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design
import Sorvel.Proto.Playback

// A round button with a down chevron over the bottom of a scroll view while more content lies
// below; a click plays the scroll sound, then runs the action. Hidden, it lets clicks through.
Item {
    id: hint

    property bool visibleHint: false
    signal action

    implicitWidth: 44
    implicitHeight: 44 + 18
    opacity: visibleHint ? 1 : 0
    enabled: visibleHint
    transform: Translate {
        y: hint.visibleHint ? 0 : 10
        Behavior on y {
            NumberAnimation {
                duration: 220
                easing.type: Easing.OutCubic
            }
        }
    }
    Behavior on opacity {
        NumberAnimation {
            duration: 220
            easing.type: Easing.OutCubic
        }
    }

    Rectangle {
        id: circle
        objectName: "scrollHint.button"
        width: 44
        height: 44
        radius: 22
        color: Proto.nav
        border.width: 1
        border.color: Proto.hair

        SymbolImage {
            anchors.centerIn: parent
            name: "chevron.down"
            pointSize: 13
            weight: Font.DemiBold
            color: Proto.trim
            scale: hover.hovered ? 1.06 : 1
        }
        HoverHandler {
            id: hover
        }
        TapHandler {
            onTapped: {
                Sounds.play("timeline_scroll_down");
                hint.action();
            }
        }
    }
}
