import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The share sheet over the record screen: what the public page shows, names, code and lifetime,
// the link with copy and revoke, the last failure, and the create button. It exists only while it
// shows; while it does, Escape closes it and reaches nothing under it.
Popup {
    id: sheet

    property int itemID
    readonly property var share: ShareState
    // The record screen hides the sheet.
    signal dismiss

    objectName: "detail.shareSheet"
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    padding: 0
    modal: true
    dim: false
    // Escape goes through the watch below; a press on the scrim closes through its own handler.
    closePolicy: Popup.NoAutoClose
    visible: true
    enter: Transition {
        NumberAnimation {
            property: "opacity"
            from: 0
            to: 1
            duration: 180
        }
    }

    Component.onCompleted: {
        ModalPopups.join(this);
        share.openFor(itemID);
    }
    // Shown in full, or pressed while it still fades in, the sheet stays where it appeared.
    onOpened: panel.place()
    onItemIDChanged: share.openFor(itemID)

    // Re-read whenever the slug store changes.
    readonly property string knownLink: share.storeRevision >= 0 ? share.knownLink(itemID) : ""
    readonly property string shownLink: share.link !== "" && share.linkItem === itemID ? share.link : knownLink

    background: Rectangle {
        objectName: "detail.shareSheet.scrim"
        color: Qt.rgba(0, 0, 0, 0.55)
        MouseArea {
            anchors.fill: parent
            onClicked: sheet.dismiss()
        }
    }

    EscapeWatch {
        objectName: "detail.shareSheet.escapeWatch"
        onEscape: sheet.dismiss()
    }

    component Chips: Row {
        id: chips
        property var cases: []
        property string current
        signal chosen(string name)
        spacing: 4
        Repeater {
            model: chips.cases
            ShareChip {
                required property var modelData
                objectName: "share.chip." + modelData.name
                title: modelData.title
                active: chips.current === modelData.name
                onClicked: if (!active) chips.chosen(modelData.name)
            }
        }
    }

    contentItem: Item {
        objectName: "detail.shareSheet.body"
        // The sheet's record, for the test driver, which reaches items only.
        property alias itemID: sheet.itemID
        DropShadow {
            cached: true
            anchors.fill: panel
            source: panel
            color: Qt.rgba(0, 0, 0, 0.6)
            radius: 34
            samples: 69
            verticalOffset: 16
            transparentBorder: true
        }
        Rectangle {
            id: panel
            objectName: "detail.shareSheet.panel"
            // Centred as it opens; from then on it keeps its place. A row that comes or goes in
            // the options moves what lies below it, the link or the failure what lies above it:
            // the foot's buttons stay where «Создать ссылку» was pressed, and no «Отозвать»
            // comes to lie under the pointer.
            property real topEdge: 0
            property bool placed: false
            function place() {
                if (placed) return;
                topEdge = y;
                placed = true;
            }
            x: (parent.width - width) / 2
            y: placed ? Math.max(0, Math.min(topEdge, parent.height - height)) : (parent.height - height) / 2
            width: 640
            height: body.implicitHeight
            radius: 16
            color: Proto.nav
            border.width: 1
            border.color: Qt.alpha(Proto.ink, 0.16)
            // Presses on the panel stay on it.
            MouseArea {
                anchors.fill: parent
            }

            ColumnLayout {
                id: body
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: 0

                RowLayout {
                    id: head
                    Layout.fillWidth: true
                    Layout.preferredHeight: 44
                    Layout.leftMargin: 20
                    Layout.rightMargin: 8
                    spacing: 9
                    SymbolImage {
                        name: "square.and.arrow.up"
                        pointSize: 11
                        weight: Font.Medium
                        color: Proto.ink2
                    }
                    Text {
                        text: "ПОДЕЛИТЬСЯ ЗАПИСЬЮ"
                        textFormat: Text.PlainText
                        color: Proto.ink2
                        font: SorvelDesign.tracked(Proto.sans(10, Font.DemiBold), 1.6)
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                    IconButton {
                        objectName: "share.close"
                        name: "xmark"
                        hint: "Закрыть"
                        onClicked: sheet.dismiss()
                    }
                }
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: 1
                    color: Qt.alpha(Proto.hair, 0.6)
                }

                Column {
                    id: options
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20

                    SettingRow {
                        title: "Что показать"
                        Chips {
                            cases: [{ name: "summary", title: "Саммари" },
                                    { name: "transcript", title: "Расшифровка" },
                                    { name: "both", title: "Оба" }]
                            current: sheet.share.content
                            onChosen: name => sheet.share.content = name
                        }
                    }
                    SettingRow {
                        objectName: "share.namesRow"
                        visible: sheet.share.content !== "summary"
                        height: visible ? implicitHeight : 0
                        title: "Имена людей"
                        detail: "В расшифровке звучат живые реплики"
                        Chips {
                            cases: [{ name: "asIs", title: "Как в записи" },
                                    { name: "masked", title: "Собеседник 1, 2" },
                                    { name: "hidden", title: "Скрыть" }]
                            current: sheet.share.names
                            onChosen: name => sheet.share.names = name
                        }
                    }
                    SettingRow {
                        title: "Код доступа"
                        detail: sheet.share.withPassword
                                ? "Страница откроется только по коду - отправь его отдельно от ссылки"
                                : "Без кода страницу видит любой, у кого есть ссылка"
                        Row {
                            spacing: 8
                            Text {
                                objectName: "share.code"
                                anchors.verticalCenter: parent.verticalCenter
                                visible: sheet.share.withPassword
                                text: sheet.share.password
                                textFormat: Text.PlainText
                                color: Proto.ink
                                font: {
                                    const face = SorvelDesign.system(15, Font.DemiBold, true);
                                    face.family = "monospace";
                                    face.letterSpacing = 3;
                                    return face;
                                }
                            }
                            SettingButton {
                                objectName: "share.newCode"
                                anchors.verticalCenter: parent.verticalCenter
                                visible: sheet.share.withPassword
                                title: "Другой"
                                onClicked: sheet.share.drawCode()
                            }
                            ProtoSwitch {
                                objectName: "share.codeSwitch"
                                anchors.verticalCenter: parent.verticalCenter
                                checked: sheet.share.withPassword
                                onToggled: {
                                    if (checked) sheet.share.drawCode();
                                    sheet.share.withPassword = checked;
                                }
                            }
                        }
                    }
                    SettingRow {
                        title: "Срок жизни"
                        detail: sheet.share.life === "forever" ? "Пока не отзовёшь сам"
                                                               : "Потом страница честно скажет, что срок вышел"
                        Chips {
                            cases: [{ name: "forever", title: "Бессрочно" },
                                    { name: "week", title: "Неделя" },
                                    { name: "month", title: "Месяц" }]
                            current: sheet.share.life
                            onChosen: name => sheet.share.life = name
                        }
                    }
                    SettingRow {
                        title: "Что уедет"
                        detail: "Только текст. Аудио и папка SORVEL остаются на этом компьютере"
                    }
                }

                Column {
                    id: result
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20

                    property real laidHeight: 0
                    onImplicitHeightChanged: {
                        if (panel.placed)
                            panel.topEdge -= implicitHeight - laidHeight;
                        laidHeight = implicitHeight;
                    }

                    SettingRow {
                        objectName: "share.linkRow"
                        visible: sheet.shownLink !== ""
                        height: visible ? implicitHeight : 0
                        title: "Ссылка"
                        detail: sheet.share.created && sheet.share.linkItem === sheet.itemID && sheet.share.withPassword
                                ? "Под кодом " + sheet.share.password + " - отправь его отдельным сообщением"
                                : "Открывается у любого - без приложения и входа"
                        Row {
                            spacing: 8
                            Text {
                                objectName: "share.link"
                                anchors.verticalCenter: parent.verticalCenter
                                width: Math.min(implicitWidth, 300)
                                horizontalAlignment: Text.AlignRight
                                text: sheet.shownLink
                                textFormat: Text.PlainText
                                elide: Text.ElideMiddle
                                maximumLineCount: 1
                                color: Proto.ink
                                font: {
                                    const face = SorvelDesign.system(12);
                                    face.family = "monospace";
                                    return face;
                                }
                            }
                            SettingButton {
                                objectName: "share.copy"
                                anchors.verticalCenter: parent.verticalCenter
                                title: "Скопировать"
                                onClicked: sheet.share.copy(sheet.shownLink)
                            }
                            SettingButton {
                                objectName: "share.revoke"
                                anchors.verticalCenter: parent.verticalCenter
                                title: "Отозвать"
                                onClicked: sheet.share.revoke(sheet.itemID)
                            }
                        }
                    }
                    SettingRow {
                        objectName: "share.failureRow"
                        visible: sheet.share.failure !== "" && sheet.share.linkItem === sheet.itemID
                        height: visible ? implicitHeight : 0
                        title: "Не получилось"
                        detail: sheet.share.failure
                    }
                }

                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: 1
                    color: Qt.alpha(Proto.hair, 0.6)
                }
                RowLayout {
                    id: foot
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.topMargin: 12
                    Layout.bottomMargin: 12
                    spacing: 8
                    Text {
                        objectName: "share.footNote"
                        text: sheet.share.busy ? "Создаю ссылку" : "Текст уедет на наш сервер - звук останется здесь"
                        textFormat: Text.PlainText
                        font: Proto.sans(11)
                        color: Proto.ink3
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                    SettingButton {
                        objectName: "share.dismiss"
                        title: "Закрыть"
                        onClicked: sheet.dismiss()
                    }
                    SettingButton {
                        objectName: "share.create"
                        kind: "strong"
                        title: sheet.knownLink !== "" ? "Создать заново" : "Создать ссылку"
                        enabled: !sheet.share.busy
                        onClicked: sheet.share.create(sheet.itemID)
                    }
                }
            }
            // A press places the sheet before the control under it takes the press (a point
            // handler on top only watches): what the press brings in must not find the sheet
            // still centred.
            Item {
                anchors.fill: parent
                PointHandler {
                    onActiveChanged: if (active) panel.place()
                }
            }
        }
    }
}
