import QtQuick
import Sorvel.Proto

// The window's content: the screen of the account phase, or the one that must come first, with
// the launch intro over it, at the minimum size the phase and route ask for. ShellLayers decides.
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
                case "lock":
                    return lockScreen;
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
        Loader {
            anchors.fill: parent
            active: layers.introShown
            sourceComponent: LaunchIntroScreen {
                onFinished: LaunchIntro.finish()
            }
        }
    }

    Component {
        id: lockScreen
        LockScreen {}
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
