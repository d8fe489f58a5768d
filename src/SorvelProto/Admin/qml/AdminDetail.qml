import QtQuick
import QtQuick.Controls.Basic
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The chosen section's title and subtitle above its screen. Without the server's grant only the
// phase block is shown, whatever section a restored route names; showing the route before any
// check, or after a failed one, asks the server.
Rectangle {
    id: detail

    objectName: "adminDetail"
    color: Proto.read

    Component.onCompleted: AdminState.routeShown()

    Column {
        id: head
        width: parent.width
        leftPadding: 28
        rightPadding: 28
        topPadding: 44
        bottomPadding: 18
        spacing: 9

        Text {
            objectName: "adminDetail.title"
            width: parent.width - 56
            text: AdminState.sectionTitle
            font: Proto.sans(38, Font.Medium)
            color: Proto.ink
            elide: Text.ElideRight
        }
        Text {
            width: parent.width - 56
            text: AdminState.sectionSubtitle.toUpperCase()
            font: SorvelDesign.tracked(Proto.sans(12, Font.Medium), 1.2)
            color: Proto.ink2
            wrapMode: Text.Wrap
        }
    }
    Rectangle {
        id: rule
        anchors.top: head.bottom
        width: parent.width
        height: 1
        color: Proto.hair
    }
    Loader {
        anchors.top: rule.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        // A new scroll view for each section, so each starts at its top.
        property string shown: AdminState.isAdmin ? AdminState.section : ""
        sourceComponent: scroller
        onShownChanged: {
            sourceComponent = null;
            sourceComponent = scroller;
        }
    }

    Component {
        id: scroller

        Flickable {
            id: flick
            objectName: "adminScroll"
            contentHeight: content.height + 28
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: content
                width: Math.min(flick.width, 900)

                Loader {
                    width: parent.width
                    sourceComponent: {
                        if (!AdminState.isAdmin)
                            return phaseBlock;
                        switch (AdminState.section) {
                        case "plans":
                            return plansScreen;
                        case "models":
                            return modelsScreen;
                        case "transcription":
                            return transcriptionScreen;
                        case "prompts":
                            return promptsScreen;
                        case "users":
                            return usersScreen;
                        case "audit":
                            return auditScreen;
                        default:
                            return overviewScreen;
                        }
                    }
                }
            }
        }
    }

    Component {
        id: phaseBlock
        AdminEmpty {}
    }
    Component {
        id: overviewScreen
        AdminOverview {}
    }
    Component {
        id: plansScreen
        AdminPlans {}
    }
    Component {
        id: modelsScreen
        AdminModels {}
    }
    Component {
        id: transcriptionScreen
        AdminTranscription {}
    }
    Component {
        id: promptsScreen
        AdminPrompts {}
    }
    Component {
        id: usersScreen
        AdminUsers {}
    }
    Component {
        id: auditScreen
        AdminAudit {}
    }
}
