import QtQuick
import QtQuick.Controls.Basic
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The shown section's title and subtitle above its pages; every change of section starts at the
// top, and a support request scrolls the data page's support row to the top.
Rectangle {
    id: detail

    objectName: "settingsDetail"
    color: Proto.read

    Column {
        id: head
        width: parent.width
        leftPadding: 28
        rightPadding: 28
        topPadding: 44
        bottomPadding: 18
        spacing: 9

        Text {
            objectName: "settingsDetail.title"
            width: parent.width - 56
            text: SettingsState.title
            font: Proto.sans(38, Font.Medium)
            color: Proto.ink
            elide: Text.ElideRight
        }
        Text {
            width: parent.width - 56
            text: SettingsState.subtitle.toUpperCase()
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
        id: pages
        anchors.top: rule.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        // A new scroll view for each section, so each starts at its top.
        sourceComponent: SettingsState.section ? scroller : null
        property string shown: SettingsState.section
        onShownChanged: {
            sourceComponent = null;
            sourceComponent = scroller;
        }
    }

    Component {
        id: scroller

        Flickable {
            id: flick
            objectName: "settingsScroll"
            contentHeight: content.height + 28
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                policy: ScrollBar.AsNeeded
            }

            function named(item, name) {
                if (item.objectName === name)
                    return item;
                for (let i = 0; i < item.children.length; ++i) {
                    const found = named(item.children[i], name);
                    if (found)
                        return found;
                }
                return null;
            }
            // Set by a support request until the support row stands at the top: the data page
            // is still laying out its fold when the request comes.
            property bool supportPending: false

            function bringSupport() {
                if (SettingsState.supportRequest <= 0 || SettingsState.section !== "data")
                    return;
                supportPending = true;
                settled.restart();
                Qt.callLater(placeSupport);
            }
            function placeSupport() {
                if (!supportPending)
                    return;
                const target = named(content, "settingsSupport");
                if (!target)
                    return;
                const y = target.mapToItem(content, 0, 0).y;
                contentY = Math.max(0, Math.min(y, contentHeight - height));
            }

            onContentHeightChanged: placeSupport()
            onMovementStarted: supportPending = false

            Timer {
                id: settled
                interval: 1000
                onTriggered: flick.supportPending = false
            }

            Component.onCompleted: bringSupport()
            Connections {
                target: SettingsState
                function onSupportRequestChanged() {
                    flick.bringSupport();
                }
            }

            Column {
                id: content
                width: Math.min(flick.width, 820)

                Loader {
                    width: parent.width
                    sourceComponent: {
                        switch (SettingsState.section) {
                        case "recognition":
                            return recognitionPage;
                        case "dictation":
                            return dictationPage;
                        case "calendars":
                            return calendarsPage;
                        case "data":
                            return dataPage;
                        case "appearance":
                            return appearancePage;
                        case "connections":
                            return connectionsPage;
                        default:
                            return profilePage;
                        }
                    }
                }
            }
        }
    }

    Component {
        id: profilePage
        ProfileSettings {}
    }
    Component {
        id: recognitionPage
        RecognitionSettings {}
    }
    Component {
        id: dictationPage
        DictationSettings {}
    }
    Component {
        id: calendarsPage
        // The calendars' own settings; the phone link stands below them.
        Column {
            objectName: "settingsPage.calendars"
            CalendarSettingsBody {
                objectName: "settingsPage.calendars.sources"
            }
            LinkSettings {
                id: linkBlock
                width: parent.width
            }
        }
    }
    Component {
        id: dataPage
        DataSettings {}
    }
    Component {
        id: appearancePage
        Column {
            objectName: "settingsPage.appearance"
            AppearanceSettings {}
            LockSettings {}
            AboutSettings {}
        }
    }
    Component {
        id: connectionsPage
        ConnectionsSettingsBody {}
    }
}
