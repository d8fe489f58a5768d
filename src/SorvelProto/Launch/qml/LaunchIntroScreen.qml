import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The launch splash: the logo typed out over the whole window, the status line while the account
// check runs, and a fade with a slight growth as it leaves. A click or Escape skips it.
// LaunchIntroSequence decides; this lays out.
Item {
    id: splash

    objectName: "launchIntro"
    focus: true

    signal finished

    LaunchIntroSequence {
        id: sequence
        logoStarted: logoLoader.item ? logoLoader.item.started : false
        onFinished: splash.finished()
    }
    Component.onCompleted: {
        // Escape is the splash's, whatever screen lies under it.
        forceActiveFocus();
        sequence.start();
    }

    Accessible.role: Accessible.Animation
    Accessible.name: sequence.accessibleName

    Keys.onEscapePressed: sequence.skip()
    MouseArea {
        objectName: "launchIntro.skip"
        anchors.fill: parent
        onClicked: sequence.skip()
    }

    Rectangle {
        anchors.fill: parent
        color: Proto.read
        opacity: sequence.isLeaving ? 0 : 1
        Behavior on opacity {
            NumberAnimation {
                duration: 400
                easing.type: Easing.InOutQuad
            }
        }
    }

    Item {
        id: stage
        anchors.fill: parent
        readonly property real logoHeight: Math.min(Math.max(0.46 * width, 400), 860) / 4.58
        opacity: sequence.isLeaving ? 0 : 1
        scale: sequence.isLeaving ? 1.04 : 1
        Behavior on opacity {
            NumberAnimation {
                duration: 400
                easing.type: Easing.InOutQuad
            }
        }
        Behavior on scale {
            NumberAnimation {
                duration: 400
                easing.type: Easing.InOutQuad
            }
        }

        Loader {
            id: logoLoader
            anchors.centerIn: parent
            active: sequence.isOnScreen
            sourceComponent: SorvelLogoIntro {
                objectName: "launchIntro.logo"
                markHeight: stage.logoHeight
                ink: Proto.ink
                accent: SorvelDesign.accent
                isReduced: sequence.reduceMotion
                Component.onCompleted: sequence.shareTake(this)
            }
        }

        Column {
            objectName: "launchIntro.status"
            anchors.horizontalCenter: parent.horizontalCenter
            y: parent.height / 2 - height / 2 + stage.logoHeight * (sequence.isStatusVisible ? 1.45 : 1.54)
            spacing: 13
            opacity: sequence.isStatusVisible ? 1 : 0
            Behavior on opacity {
                NumberAnimation {
                    duration: sequence.statusFade
                    easing.type: Easing.OutQuad
                }
            }
            Behavior on y {
                NumberAnimation {
                    duration: sequence.statusFade
                    easing.type: Easing.OutQuad
                }
            }

            LaunchProgressLine {
                anchors.horizontalCenter: parent.horizontalCenter
                running: sequence.isStatusVisible
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Проверяю сессию"
                font: Proto.sans(12)
                color: Proto.ink3
            }
        }
    }
}
