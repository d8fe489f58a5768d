import QtQuick
import QtQuick.Controls.Basic
import Sorvel.DesignSystem
import Sorvel.Proto.Design
import Sorvel.Proto
import Sorvel.Proto.Records
import Sorvel.Proto.People
import Sorvel.Meetings.Views
import Sorvel.Meetings.Recording

// One page at a time, sized to its content; main.cpp picks the page and the instant.
Item {
    id: gallery

    property string page: "design"
    property real time: -1
    // Shown in a window for a person to use (SorvelGallery --page): pages may add what helps.
    property bool interactive: false

    width: loader.item ? loader.item.width : 1
    height: loader.item ? loader.item.height : 1

    Loader {
        id: loader
        sourceComponent: ({
                "design": designPage,
                "surfaces": surfacesPage,
                "placeholder": placeholderPage,
                "proto": protoPage,
                "feed": feedPage,
                "feedCompact": feedPage,
                "icons": iconsPage,
                "symbols": symbolsPage,
                "logo": logoPage,
                "intro": introPage,
                "introReduced": introPage,
                "signIn": signInPage,
                "checking": checkingPage,
                "account": accountPage,
                "people": peoplePage,
                "meetings": meetingsPage,
                "meetingsDetail": meetingsPage,
                "meetingsDelete": meetingsPage,
                "meetingsTasks": meetingsPage,
                "meetingsExport": meetingsPage,
                "meetingsPreview": meetingsPreviewPage,
                "meetingsRecording": meetingsRecordingPage,
                "meetingsRecord": meetingsRecordPage,
                "meetingsRecordPicker": meetingsRecordPage
            })[gallery.page] || null
    }

    Component {
        id: designPage

        GalleryDesignPage {}
    }

    Component {
        id: surfacesPage

        Rectangle {
            width: 760
            height: 420
            color: SorvelDesign.bg2

            SorvelCard {
                x: 24
                y: 24
                width: 300
                padding: 18
                Column {
                    spacing: 8
                    Text { text: "SorvelCard"; font: SorvelDesign.display(24); color: SorvelDesign.ink }
                    Text { text: "Карточка с отступом 18"; font: SorvelDesign.body(15); color: SorvelDesign.ink2 }
                    SorvelWordmark {}
                    Row {
                        spacing: 8
                        SorvelLogoMark { size: 32; color: SorvelDesign.ink }
                        SorvelLogoMark { size: 20; color: SorvelDesign.ink2 }
                    }
                }
            }
            Item {
                x: 360
                y: 24
                width: 376
                height: 360
                SorvelModalSurface {
                    maxWidth: 360
                    Column {
                        spacing: 12
                        Text { text: "Удалить встречу?"; font: SorvelDesign.display(24); color: SorvelDesign.ink }
                        Text {
                            width: 300
                            wrapMode: Text.Wrap
                            text: "Запись и расшифровка исчезнут без возможности восстановления."
                            font: SorvelDesign.body(14)
                            color: SorvelDesign.ink2
                        }
                        Row {
                            spacing: 8
                            SorvelButton { variant: "ghost"; size: "medium"; text: "Отмена" }
                            SorvelButton { variant: "danger"; size: "medium"; text: "Удалить" }
                        }
                    }
                }
            }
        }
    }

    Component {
        id: placeholderPage

        PlaceholderPanel {
            width: 760
            height: 360
            systemImageName: "waveform"
            title: "Здесь появятся встречи"
            subtitle: "Начните запись или перетащите аудиофайл в окно, и SORVEL расшифрует его, разделит по говорящим и соберёт главное. Длинный текст переносится и обрезается после четвёртой строки, не становясь шире 560 пунктов, даже когда карточка шире."
        }
    }

    Component {
        id: protoPage

        GalleryProtoPage {}
    }

    Component {
        id: iconsPage

        GalleryIconsPage {}
    }

    Component {
        id: symbolsPage

        GallerySymbolsPage {}
    }

    Component {
        id: logoPage

        Rectangle {
            width: 520
            height: 220
            color: SorvelDesign.bg
            Column {
                anchors.centerIn: parent
                spacing: 20
                SorvelLogo { size: 50; color: SorvelDesign.ink }
                Row {
                    spacing: 20
                    SorvelLogo { size: 20; color: SorvelDesign.ink }
                    SorvelLogo { size: 20; markOnly: true; color: SorvelDesign.ink }
                    SorvelLogo { size: 20; color: "#F4EFE6"; Rectangle { z: -1; anchors.fill: parent; anchors.margins: -4; color: "#14120F" } }
                }
            }
        }
    }

    Component {
        id: introPage

        Rectangle {
            width: intro.width
            height: intro.height
            color: SorvelDesign.bg
            SorvelLogoIntro {
                id: intro
                markHeight: 60
                ink: SorvelDesign.ink
                accent: SorvelDesign.accent
                isReduced: gallery.page === "introReduced"
                time: gallery.time < 0 ? 0 : gallery.time
            }
        }
    }

    // The record feed over the sample library of main.cpp, with an import under way.
    Component {
        id: feedPage

        Rectangle {
            width: gallery.page === "feedCompact" ? 640 : 900
            height: feed.height + 24
            color: Proto.bg

            FeedSection {
                id: feed
                width: parent.width
                title: "Последние записи"
                library: galleryLibrary
                stripModel: galleryStrip
            }
        }
    }

    // The account screens over the usage windows main.cpp sets.
    Component {
        id: signInPage

        SignInScreen {
            width: 1200
            height: 760
        }
    }
    Component {
        id: checkingPage

        CheckingScreen {
            width: 900
            height: 620
        }
    }
    Component {
        id: accountPage

        GalleryAccountPage {}
    }

    Component {
        id: peoplePage

        GalleryPeoplePage {}
    }

    // The meetings window's views over the list store and sample meetings on a loopback server.
    Component {
        id: meetingsPage

        MeetingsShellView {
            width: 1200
            height: 860
            listStore: galleryMeetings
            recordingStore: galleryRecording
        }
    }

    // The meetings window as a preview: its own list of meetings and no stores.
    Component {
        id: meetingsPreviewPage

        MeetingsShellView {
            width: 1200
            height: 860
            hasRecordRegion: true
            staticMeetings: [
                {"id": "p1", "title": "Синк по релизу", "status": "transcribing", "started_at": "2026-03-05T09:00:00Z",
                 "created_at": "2026-03-05T09:00:00Z"},
                {"id": "p2", "title": "Ретро команды", "status": "summary_ready", "created_at": "2026-03-03T15:30:00Z"},
                {"id": "p3", "title": "Звонок с подрядчиком", "status": "failed", "created_at": "2026-02-27T11:00:00Z"}
            ]
        }
    }

    // The meetings window's record mode over the same recording store; the picker shot opens the
    // source picker as a press of the source row does.
    Component {
        id: meetingsRecordPage

        Item {
            width: 780
            height: 1080

            MeetingRecordRegion {
                id: recordRegion
                x: 30
                y: 32
                width: 720
                listStore: galleryMeetings
                recordingStore: galleryRecording
                Component.onCompleted: {
                    if (gallery.page === "meetingsRecordPicker") {
                        regionModel.pressSourceRow();
                        audioSourceAppPickerOpen = true;
                    }
                }
            }
        }
    }

    // The floating recording widget over a recording store with the real recorder.
    Component {
        id: meetingsRecordingPage

        Item {
            width: gallery.interactive ? 420 : 280
            height: gallery.interactive ? 140 : 84

            MeetingRecordingFloatingWidget {
                id: recordingWidget
                anchors.horizontalCenter: parent.horizontalCenter
                y: 20
                store: galleryRecording
            }

            // By hand: what the widget says aloud, so each press's outcome can be read.
            GalleryCaption {
                visible: gallery.interactive
                anchors.top: recordingWidget.bottom
                anchors.topMargin: 16
                x: 16
                width: parent.width - 32
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                text: galleryRecording.accessibilityLabel
            }
        }
    }
}
