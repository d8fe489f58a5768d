import QtQuick
import QtQuick.Controls.Basic
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design
import Sorvel.Proto.Records

// The home page, "Главная": what is going on (a damaged library file, recordings left without a
// transcript, the queue, news, the records) beside every way of bringing material in. The whole
// page takes dropped files.
Rectangle {
    id: screen

    objectName: "addScreen"
    color: Proto.read

    property string link: ""
    property bool voices: false
    property bool dropping: false

    readonly property var catalogue: {
        const rows = [{
                "id": 1,
                "icon": "record.circle",
                "title": "Записать созвон",
                "detail": "Твой микрофон и звук собеседников"
            }];
        if (AddMaterial.callAppInstalled)
            rows.push({
                "id": 10,
                "icon": "video.badge.waveform",
                "title": "Созвон в Телемосте",
                "detail": "Спикеров разделит сам созвон"
            });
        rows.push({
            "id": 2,
            "icon": "folder",
            "title": "Открыть файлы",
            "detail": "Аудио, видео, документы"
        }, {
            "id": 3,
            "icon": "waveform.circle",
            "title": "Звук приложения",
            "detail": "Выбрать, что писать"
        }, {
            "id": 4,
            "icon": "folder.badge.gearshape",
            "title": "Следить за папкой",
            "detail": "Разбирать всё, что появится"
        }, {
            "id": 5,
            "icon": "film",
            "title": "Видео в текст",
            "detail": "Снимем дорожку и расшифруем"
        }, {
            "id": 8,
            "icon": "person.wave.2",
            "title": "Спикеры",
            "detail": "Определяю спикеров по голосу"
        });
        return rows;
    }

    function actions(ids) {
        const found = [];
        for (const id of ids) {
            const row = catalogue.find(entry => entry.id === id);
            if (row)
                found.push(row);
        }
        return found;
    }
    function perform(id) {
        switch (id) {
        case 1:
            AppState.recordEverything();
            break;
        case 10:
            AddMaterial.recordCall();
            break;
        case 2:
            AddMaterial.openFiles();
            break;
        case 3:
            AppState.openRecording();
            break;
        case 4:
            AddMaterial.watchFolder();
            break;
        case 5:
            AddMaterial.openVideos();
            break;
        case 8:
            voices = true;
            break;
        }
    }
    function submitLink() {
        link = AddMaterial.submitLink(link);
    }
    function serveFocusRequest() {
        if (!AppState.addInputFocusRequested)
            return;
        voices = false;
        right.contentY = Math.max(0, Math.min(inputRow.y + inputRow.height / 2 - right.height / 2,
                                              right.contentHeight - right.height));
        field.forceActiveFocus();
        AppState.addInputFocusRequested = false;
    }

    // While it shows, a recording may begin or runs: the sinks' monitors are kept open.
    property bool keepsMonitors: false
    function keepMonitors(keep) {
        if (keep === keepsMonitors)
            return;
        keepsMonitors = keep;
        RecordingSetup.pageShown(keep);
    }
    onVisibleChanged: keepMonitors(visible)
    Component.onDestruction: keepMonitors(false)
    Component.onCompleted: {
        UnfinishedSessions.lookOnce();
        keepMonitors(visible);
        RecordingSetup.lookAtDisk();
        serveFocusRequest();
    }
    // The disk fills while the page stands, from recordings and from other programs.
    Timer {
        interval: 10000
        repeat: true
        running: screen.visible
        onTriggered: RecordingSetup.lookAtDisk()
    }
    Connections {
        target: AppState
        function onAddInputFocusRequestedChanged() {
            screen.serveFocusRequest();
        }
    }
    Keys.onEscapePressed: event => {
        if (voices) {
            voices = false;
            event.accepted = true;
        } else {
            event.accepted = false;
        }
    }

    Column {
        anchors.fill: parent

        Text {
            leftPadding: 28
            topPadding: 36
            bottomPadding: 18
            text: "Главная"
            font: Proto.sans(32, Font.Medium)
            color: Proto.ink
        }
        Rectangle {
            width: parent.width
            height: 1
            color: Proto.hair
        }
        Row {
            width: parent.width
            height: parent.height - y

            Flickable {
                id: left

                objectName: "addScreen.column"
                width: parent.width - 300
                height: parent.height
                contentHeight: leftColumn.height + 28
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                Column {
                    id: leftColumn
                    width: left.width

                    LibraryRepairStrip {}
                    UnfinishedStrip {}
                    QueueSection {
                        objectName: "addScreen.queue"
                        visible: ImportQueue.count > 0
                        width: parent.width
                        view: left

                        TourAnchor {
                            name: "queue"
                        }
                    }
                    NewsSection {
                        objectName: "addScreen.news"
                        width: parent.width
                    }
                    FeedSection {
                        objectName: "addScreen.feed"
                        width: parent.width
                        title: "Последние записи"
                        library: AppState.library
                    }
                }
            }
            Flickable {
                id: right

                objectName: "addScreen.actions"
                width: 300
                height: parent.height
                contentHeight: rightColumn.height + 20
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                Rectangle {
                    width: 1
                    height: Math.max(right.height, right.contentHeight)
                    color: Qt.alpha(Proto.hair, 0.5)
                }

                Column {
                    id: rightColumn
                    width: right.width

                    GroupLabel {
                        objectName: "addScreen.recordLabel"
                        text: "Запись"
                    }
                    // Where the models stand, under the way to record that needs them.
                    ModelPreparationStatus {
                        objectName: "addScreen.modelStatus"
                        width: parent.width
                    }
                    Repeater {
                        model: screen.actions([1, 10, 3])
                        ActionRow {}
                    }
                    Text {
                        objectName: "addScreen.spaceWarning"
                        visible: text !== ""
                        x: 28
                        width: parent.width - 56
                        topPadding: 4
                        bottomPadding: 6
                        text: RecordingSetup.spaceWarning
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Proto.sans(12, Font.Medium)
                        color: Proto.trim
                    }
                    GroupLabel {
                        text: "Материалы"
                    }
                    Repeater {
                        model: screen.actions([2])
                        ActionRow {}
                    }
                    MenuRow {
                        objectName: "addScreen.newNote"
                        width: parent.width
                        horizontalPadding: 28
                        item: ({
                                "title": "Новая заметка",
                                "icon": "square.and.pencil",
                                "shortcut": "",
                                "destructive": false,
                                "checked": false
                            })
                        Accessible.description: "Открыть пустую заметку и начать писать"
                        onClicked: AppState.newNote()
                        Tip {
                            text: "Открыть пустую заметку и начать писать"
                        }
                    }
                    Repeater {
                        model: screen.actions([5])
                        ActionRow {}
                    }
                    Item {
                        id: inputRow

                        objectName: "add-input"
                        width: parent.width
                        height: 58

                        RaisedBar {
                            anchors.fill: parent
                            edge: "bottom"
                        }
                        Row {
                            x: 28
                            width: parent.width - 56
                            height: parent.height
                            spacing: 10

                            SymbolImage {
                                anchors.verticalCenter: parent.verticalCenter
                                name: "link"
                                pointSize: 13
                                weight: Font.Light
                                color: Proto.ink3
                            }
                            TextField {
                                id: field

                                objectName: "addScreen.input"
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - 13 - 12 - 20
                                text: screen.link
                                onTextEdited: screen.link = text
                                placeholderText: "Ссылка или текст"
                                placeholderTextColor: Proto.ink3
                                font: Proto.sans(15)
                                color: Proto.ink
                                background: null
                                leftPadding: 0
                                Accessible.name: "Ссылка, путь к файлу или текст"
                                onAccepted: screen.submitLink()
                            }
                            ProtoButton {
                                objectName: "addScreen.submit"
                                anchors.verticalCenter: parent.verticalCenter
                                enabled: screen.link.trim() !== ""
                                Accessible.name: "Добавить материал"
                                onClicked: screen.submitLink()

                                SymbolImage {
                                    anchors.centerIn: parent
                                    name: "arrow.right"
                                    pointSize: 12
                                    weight: Font.Light
                                    color: screen.link !== "" ? Proto.ink : Proto.ink3
                                }
                            }
                        }
                        Tip {
                            text: "Вставить ссылку на видео, путь к файлу или текст заметки"
                        }
                    }
                    GroupLabel {
                        text: "Инструменты"
                    }
                    Repeater {
                        model: screen.actions([4, 8])
                        ActionRow {}
                    }
                    MeetingTasksHome {
                        width: parent.width
                    }
                }
            }
        }
    }

    // The voice library, in place of the add screen's content while its switch is on.
    Rectangle {
        objectName: "addScreen.voices"
        anchors.fill: parent
        visible: opacity > 0
        opacity: screen.voices ? 1 : 0
        color: Proto.read
        Behavior on opacity {
            NumberAnimation {
                duration: 160
            }
        }
        // It takes the hover as well as the clicks: no control of the page beneath is hovered,
        // and no tip of one shows over the library.
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
        }
        Loader {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: bar.top
            active: screen.voices
            sourceComponent: VoicesScreen {}
        }
        Rectangle {
            id: bar
            anchors.bottom: parent.bottom
            width: parent.width
            height: 56
            color: Proto.read
            Rectangle {
                width: parent.width
                height: 1
                color: Qt.alpha(Proto.hair, 0.5)
            }
            SettingButton {
                objectName: "addScreen.voicesClose"
                anchors.right: parent.right
                anchors.rightMargin: 28
                anchors.verticalCenter: parent.verticalCenter
                title: "Закрыть"
                kind: "quiet"
                onClicked: screen.voices = false
            }
        }
    }

    DropArea {
        anchors.fill: parent
        keys: ["text/uri-list"]
        onEntered: drag => screen.dropping = drag.hasUrls
        onExited: screen.dropping = false
        onDropped: drop => {
            screen.dropping = false;
            AddMaterial.drop(drop.urls);
            drop.acceptProposedAction();
        }
    }
    Rectangle {
        objectName: "addScreen.dropOverlay"
        anchors.fill: parent
        visible: opacity > 0
        opacity: screen.dropping ? 1 : 0
        color: Qt.alpha(Proto.trim, 0.06)
        border.width: 2
        border.color: Proto.trim
        Behavior on opacity {
            NumberAnimation {
                duration: 140
            }
        }
        Text {
            anchors.centerIn: parent
            text: "ОТПУСТИ - РАЗБЕРУ"
            font: SorvelDesign.tracked(Proto.sans(12, Font.DemiBold), 2)
            color: Proto.trim
        }
    }

    component GroupLabel: Item {
        property alias text: label.text
        width: parent ? parent.width : 0
        height: label.implicitHeight + 30
        SectionLabel {
            id: label
            x: 28
            y: 22
            width: parent.width - 56
        }
    }
    component ActionRow: MenuRow {
        id: actionRow
        required property var modelData
        objectName: "addScreen.action." + modelData.id
        width: parent ? parent.width : 0

        TourAnchor {
            name: actionRow.modelData.id === 1 ? "record" : ""
        }
        horizontalPadding: 28
        item: ({
                "title": modelData.title,
                "icon": modelData.icon,
                "shortcut": "",
                "destructive": false,
                "checked": false
            })
        Accessible.description: modelData.detail
        onClicked: screen.perform(modelData.id)
        Tip {
            objectName: actionRow.objectName + ".tip"
            text: actionRow.modelData.detail
        }
    }
}
