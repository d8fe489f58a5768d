import QtQuick
import Sorvel.Proto
import Sorvel.Proto.Journal

// The window's content: the screen of the account phase, or the one that must come first, with
// the launch intro and the problem-report card over it, at the minimum size the phase and route
// ask for. ShellLayers decides.
FocusScope {
    id: shell

    objectName: "protoShell"

    ShellLayers {
        id: layers
    }
    WindowMinimumSize {
        minimumSize: Qt.size(layers.minimumWidth, 620)
    }

    Item {
        id: mainLayer
        anchors.fill: parent

        Loader {
            id: screen
            objectName: "shellScreen"
            anchors.fill: parent
            focus: true
            readonly property string name: layers.screen
            sourceComponent: {
                switch (layers.screen) {
                case "permissions":
                    return permissionsScreen;
                case "checking":
                    return checkingScreen;
                case "signIn":
                    return signInScreen;
                case "root":
                    return protoRoot;
                default:
                    return null;
                }
            }
        }
        // The consent screen stands in for the phase screen until consent is given, and fades
        // out over whatever comes next.
        Loader {
            id: consent
            objectName: "consentLayer"
            anchors.fill: parent
            readonly property bool shown: layers.screen === "consent"
            opacity: shown ? 1 : 0
            active: shown || opacity > 0
            // Fading out, it no longer takes the clicks meant for the screen underneath.
            enabled: shown
            focus: shown
            sourceComponent: ConsentScreen {}

            Behavior on opacity {
                NumberAnimation {
                    duration: 220
                    easing.type: Easing.OutCubic
                }
            }
        }
        Loader {
            anchors.fill: parent
            active: layers.introShown
            sourceComponent: LaunchIntroScreen {
                onFinished: LaunchIntro.finish()
            }
        }
    }

    // The lock hides everything, the intro included, and fades in and out.
    Loader {
        id: lock
        objectName: "lockLayer"
        anchors.fill: parent
        readonly property bool shown: layers.screen === "lock"
        opacity: shown ? 1 : 0
        active: shown || opacity > 0
        enabled: shown
        focus: shown
        sourceComponent: LockScreen {}

        Behavior on opacity {
            // Critically damped: no overshoot.
            NumberAnimation {
                duration: 180
                easing.type: Easing.OutCubic
            }
        }
    }

    // The problem report lies over every screen but the lock.
    Loader {
        id: report
        objectName: "reportLayer"
        anchors.fill: parent
        opacity: layers.reportShown ? 1 : 0
        active: layers.reportShown || opacity > 0
        enabled: layers.reportShown
        focus: layers.reportShown
        sourceComponent: Item {
            // The scrim takes every click, and one anywhere on it closes the card.
            Rectangle {
                objectName: "reportScrim"
                anchors.fill: parent
                color: Qt.rgba(0, 0, 0, 0.5)
            }
            MouseArea {
                anchors.fill: parent
                onClicked: ProblemReport.open = false
            }
            // Clicks on the card itself stay with it.
            MouseArea {
                anchors.fill: card
            }
            ProblemReportCard {
                id: card
                objectName: "problemReportCard"
                anchors.centerIn: parent
                focus: true
                onClosed: ProblemReport.open = false
            }
        }

        Behavior on opacity {
            NumberAnimation {
                duration: 180
                easing.type: Easing.OutCubic
            }
        }
    }

    Component {
        id: permissionsScreen
        StartupPermissionsScreen {}
    }
    Component {
        id: checkingScreen
        CheckingScreen {}
    }
    Component {
        id: signInScreen
        SignInScreen {
            failure: layers.signInFailure
        }
    }
    Component {
        id: protoRoot
        ProtoRoot {}
    }
}
