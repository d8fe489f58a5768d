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
            // By file, so that only the screen shown is built and its types loaded: the working
            // phase's screen alone holds most of the application's views.
            source: {
                switch (layers.screen) {
                case "permissions":
                    return Qt.resolvedUrl("StartupPermissionsScreen.qml");
                case "checking":
                    return Qt.resolvedUrl("CheckingScreen.qml");
                case "signIn":
                    return Qt.resolvedUrl("SignInScreen.qml");
                case "root":
                    return Qt.resolvedUrl("ProtoRoot.qml");
                default:
                    return "";
                }
            }
        }
        // The consent screen stands in for the phase screen until consent is given, and fades
        // out over whatever comes next.
        FadeLayer {
            id: consent
            objectName: "consentLayer"
            anchors.fill: parent
            shown: layers.screen === "consent"
            fadeDuration: 220
            focus: shown
            sourceComponent: ConsentScreen {}
        }
        Loader {
            anchors.fill: parent
            active: layers.introShown
            // Escape skips the splash: the keys go to it while it plays.
            focus: active
            sourceComponent: LaunchIntroScreen {
                onFinished: LaunchIntro.finish()
            }
        }
    }

    // The lock hides everything, the intro included, and fades in and out.
    FadeLayer {
        id: lock
        objectName: "lockLayer"
        anchors.fill: parent
        shown: layers.screen === "lock"
        fadeDuration: 180
        focus: shown
        source: Qt.resolvedUrl("LockScreen.qml")
    }

    // The computer's password, over everything while the lock asks for it.
    FadeLayer {
        objectName: "passwordLayer"
        anchors.fill: parent
        z: 2
        shown: AppLock.asking !== ""
        fadeDuration: 140
        focus: shown
        onLoaded: if (shown)
            forceActiveFocus()
        source: Qt.resolvedUrl("PasswordDialog.qml")
    }

    // The problem report lies over every screen but the lock.
    FadeLayer {
        id: report
        objectName: "reportLayer"
        anchors.fill: parent
        shown: layers.reportShown
        fadeDuration: 180
        focus: shown
        // The keys come here even from a popup that opened it (the support panel's report).
        onLoaded: if (shown)
            forceActiveFocus()
        // By file, so that the card loads when it is first opened rather than with the window.
        source: Qt.resolvedUrl("ProblemReportLayer.qml")
    }
}
