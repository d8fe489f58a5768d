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

    component Caption: Text {
        font: SorvelDesign.label(11, Font.Medium)
        color: SorvelDesign.ink3
    }

    Component {
        id: designPage

        Rectangle {
            width: 820
            height: column.implicitHeight + 48
            color: SorvelDesign.bg

            Column {
                id: column
                x: 24
                y: 24
                width: 772
                spacing: 18

                Caption { text: "SorvelButton: primary, ghost, danger, subtle × small, medium, large" }
                Repeater {
                    model: ["small", "medium", "large"]
                    delegate: Row {
                        required property string modelData
                        spacing: 10
                        Repeater {
                            model: ["primary", "ghost", "danger", "subtle"]
                            delegate: SorvelButton {
                                required property string modelData
                                variant: modelData
                                size: parent.modelData
                                text: "Сохранить"
                            }
                        }
                    }
                }
                Caption { text: "SorvelSystemButton (the system-style mapping): primary, ghost, danger, subtle" }
                Row {
                    spacing: 10
                    Repeater {
                        model: ["primary", "ghost", "danger", "subtle"]
                        delegate: SorvelSystemButton {
                            required property string modelData
                            variant: modelData
                            size: "small"
                            text: "Готово"
                        }
                    }
                }
                Caption { text: "SorvelPill in six tones" }
                Row {
                    spacing: 8
                    Repeater {
                        model: ["neutral", "accent", "accent2", "accent3", "accent4", "accent5"]
                        delegate: SorvelPill {
                            required property string modelData
                            tone: modelData
                            title: modelData
                            systemImage: modelData === "accent2" ? "checkmark" : ""
                        }
                    }
                }
                Caption { text: "StatusBadge in four tones" }
                Row {
                    spacing: 8
                    StatusBadge { title: "Черновик"; tone: "neutral" }
                    StatusBadge { title: "Готово"; tone: "success"; showsIndicator: true }
                    StatusBadge { title: "Обработка"; tone: "warning"; showsIndicator: true; isPulsing: true }
                    StatusBadge { title: "Ошибка"; tone: "danger"; showsIndicator: true }
                }
                Caption { text: "SorvelField with SorvelTextField; the second one focused" }
                Row {
                    spacing: 16
                    SorvelField {
                        label: "Название"
                        hint: "Видно только вам"
                        SorvelTextField { width: 300; placeholderText: "Встреча с командой" }
                    }
                    SorvelField {
                        label: "Почта"
                        SorvelTextField {
                            id: focused
                            width: 300
                            text: "anna@example.ru"
                            Component.onCompleted: textField.forceActiveFocus()
                        }
                    }
                }
                Caption { text: "SorvelSegmentedControl, second option selected" }
                SorvelSegmentedControl {
                    width: 420
                    options: [{ id: 1, label: "День" }, { id: 2, label: "Неделя" }, { id: 3, label: "Месяц" }]
                    selection: 2
                }
                Caption { text: "SorvelSkeletonList, three rows" }
                SorvelSkeletonList { width: 420; rows: 3; gap: 8; rowHeight: 14; radius: 7 }
                Caption { text: "SorvelRecordingStrip: recording with pause; busy; idle without pause" }
                Row {
                    spacing: 16
                    SorvelRecordingStrip {
                        timerText: "12:34"
                        mainButton: ({ glyph: "stopSquare", tone: "accent", isEnabled: true, isActive: true, accessibilityLabel: "Стоп" })
                        pauseButton: ({ glyph: "icon", icon: "pause", tone: "secondary", isEnabled: true, accessibilityLabel: "Пауза" })
                    }
                    SorvelRecordingStrip {
                        timerText: "00:00"
                        mainButton: ({ glyph: "stopSquare", tone: "ink", isBusy: true, accessibilityLabel: "Стоп" })
                    }
                    SorvelRecordingStrip {
                        timerText: "1:02:03"
                        mainButton: ({ glyph: "icon", icon: "record", tone: "accent", accessibilityLabel: "Запись" })
                    }
                }
            }
        }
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

        Rectangle {
            width: 760
            height: 520
            color: "#161412"

            Column {
                x: 24
                y: 24
                spacing: 18

                SectionLabel { width: 400; text: "Кнопки капителью" }
                Row {
                    spacing: 10
                    CapsButton { title: "Сохранить"; kind: "primary" }
                    CapsButton { title: "Удалить"; kind: "danger" }
                    CapsButton { title: "Отмена"; kind: "quiet" }
                }
                Rectangle {
                    width: 360
                    height: 54
                    color: Proto.laneCard
                    Rectangle { anchors.fill: parent; anchors.margins: 0; color: "transparent" }
                    CapsButton { x: 12; y: 12; title: "На полосе"; kind: "lane" }
                }
                SectionLabel { width: 400; text: "Кнопки-значки" }
                Row {
                    spacing: 6
                    IconButton { name: "star" }
                    IconButton { name: "star.fill" }
                    IconButton { name: "trash"; hint: "Удалить" }
                    IconButton {
                        name: "square.and.arrow.up"
                        hint: "Поделиться"
                        shortcut: "Ctrl+S"
                        Component.onCompleted: tip.shown = true
                    }
                }
                Item { width: 1; height: 30 }
                SectionLabel { width: 400; text: "Строки меню" }
                Column {
                    width: 264
                    MenuRow { width: 264; item: MenuItem { title: "Переименовать"; icon: "pencil" } }
                    MenuRow { width: 264; item: MenuItem { title: "Тёмная тема"; checked: true; shortcut: "Ctrl+T" } }
                    MenuRow { width: 264; item: MenuItem { title: "Удалить"; icon: "trash"; destructive: true } }
                }
            }
            ProtoMenu {
                id: menu
                x: 640
                y: 24
                width: 96
                height: 30
                open: true
                items: [
                    MenuItem { title: "Экспорт в DOCX"; icon: "doc.text" },
                    MenuItem { title: "Скопировать ссылку"; icon: "link"; shortcut: "Ctrl+L" },
                    MenuItem { title: "По говорящим"; checked: true },
                    MenuItem { title: "Удалить запись"; icon: "trash"; destructive: true }
                ]
                Rectangle {
                    width: 96
                    height: 30
                    radius: 4
                    color: Qt.alpha(Proto.ink, 0.1)
                    Text { anchors.centerIn: parent; text: "ЕЩЁ"; font: Proto.sans(10, Font.DemiBold); color: Proto.ink }
                }
            }
            Item {
                x: 0
                y: 440
                width: 760
                height: 80
                RaisedBar { anchors.fill: parent; edge: "top" }
                Text { anchors.centerIn: parent; text: "RaisedBar, край сверху"; font: Proto.sans(13); color: Proto.ink2 }
            }
        }
    }

    Component {
        id: iconsPage

        Rectangle {
            width: 760
            height: grid.implicitHeight + 32
            color: SorvelDesign.surface

            Grid {
                id: grid
                x: 16
                y: 16
                columns: 9
                spacing: 6
                Repeater {
                    model: ["chat", "feed", "plus", "map", "mic", "tasks", "share", "settings", "bell", "more",
                        "moreVertical", "download", "trash", "copy", "folder", "page", "spark", "alarm", "chain",
                        "user", "bulb", "check2", "card", "cloud", "undo", "record", "pause", "arrowUp", "play",
                        "search", "x", "check", "info", "dot"]
                    delegate: Column {
                        required property string modelData
                        width: 76
                        spacing: 4
                        SorvelIcon {
                            anchors.horizontalCenter: parent.horizontalCenter
                            name: parent.modelData
                            size: 32
                            strokeWidth: 1.5
                            color: SorvelDesign.ink
                        }
                        Caption { anchors.horizontalCenter: parent.horizontalCenter; text: parent.modelData }
                    }
                }
            }
        }
    }

    Component {
        id: symbolsPage

        Rectangle {
            width: 960
            height: grid.implicitHeight + 32
            color: SorvelDesign.surface

            Grid {
                id: grid
                x: 16
                y: 16
                columns: 6
                spacing: 4
                Repeater {
                    model: SorvelDesign.symbolNames()
                    delegate: Row {
                        required property string modelData
                        width: 152
                        height: 22
                        spacing: 6
                        SymbolImage {
                            anchors.verticalCenter: parent.verticalCenter
                            name: parent.modelData
                            pointSize: 16
                            color: SorvelDesign.ink
                        }
                        Caption {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 128
                            elide: Text.ElideRight
                            text: parent.modelData
                        }
                    }
                }
            }
        }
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

    // The account screens, and the account views that later screens host, over the usage windows
    // main.cpp sets.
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

        Rectangle {
            width: 1260
            height: 760
            color: Proto.read

            Column {
                x: 24
                y: 24
                width: 520
                spacing: 18

                Caption { text: "PlanBars, LimitHint" }
                PlanBars { width: 420 }
                LimitHint { width: 420 }
                Caption { text: "LimitFork" }
                LimitFork { width: 520 }
                Caption { text: "NeedsAccount" }
                NeedsAccount {
                    width: 520
                    action: "собрать саммари своей записи"
                    because: "Расшифровка идёт на этом компьютере, а саммари собирает сервер: ему нужен текст встречи и модель, которой здесь нет. Саммари записи-знакомства можно посмотреть прямо сейчас."
                }
            }
            Column {
                x: 580
                y: 24
                spacing: 18

                Caption { text: "SupportPanel, OfflineBadge" }
                SupportPanel {}
                OfflineBadge {}
            }
            Rectangle {
                x: 940
                y: 24
                width: 300
                height: 520
                color: Proto.bg

                OfflineLaneNotice {
                    width: parent.width
                }
                EmptyLibraryLane {
                    y: 30
                    width: parent.width
                    height: parent.height - 30
                }
            }
        }
    }

    // The speakers' avatars, the voice model's line in each state and the contacts picker.
    Component {
        id: peoplePage

        Rectangle {
            width: 960
            height: 640
            color: Proto.read

            Column {
                x: 24
                y: 24
                spacing: 14

                Caption { text: "SpeakerAvatar: a person's picture; initials plain and tinted; an emoji; 24, 36 and 56" }
                Row {
                    spacing: 12
                    SpeakerAvatar { name: "Анна Петрова"; size: 56 }
                    SpeakerAvatar { name: "борис"; size: 56 }
                    SpeakerAvatar { name: "Вера"; size: 56; tint: "#e0a060" }
                    SpeakerAvatar { name: "😀 Смайл"; size: 56; tint: "#7ab0e0" }
                    SpeakerAvatar { name: ""; size: 36 }
                    SpeakerAvatar { name: "Глеб"; size: 24; tint: "#a0d080" }
                }
                Caption { text: "VoiceModelLine: downloading, loading, failed" }
                VoiceModelLine {
                    width: 420
                    status: ({ failed: false, quietLine: "Загружаю модель голосов · 42%", failureLine: "" })
                }
                VoiceModelLine {
                    width: 420
                    status: ({ failed: false, quietLine: "Готовлю модель голосов…", failureLine: "" })
                }
                VoiceModelLine {
                    width: 420
                    status: ({ failed: true, quietLine: "", retry: function() {},
                               failureLine: "Узнавание голосов не работает. Зеркало не отдало модель голосов." })
                }
            }

            ContactsPicker {
                x: 500
                y: 24
                name: "Собеседник 2"
            }
        }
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
            Caption {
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
