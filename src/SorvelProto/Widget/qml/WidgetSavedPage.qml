import QtQuick
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The page after a stop: while the record is saved and once it is, with the way back to the
// recording's last mark.
ColumnLayout {
    id: savedPage

    spacing: 0

    readonly property bool saved: WidgetLayout.savedRecord !== undefined
    // Saved, but its transcription failed: no tick of success beside it, and the hint says so.
    readonly property bool failed: saved && Reread.after(WidgetViews.revision, WidgetViews.savedRecordFailed())

    RowLayout {
        spacing: 8
        Text {
            objectName: "widget.saved.title"
            text: savedPage.saved ? "Запись сохранена" : "Сохраняю запись…"
            font: Proto.sans(15, Font.Medium)
            color: Proto.ink
        }
        SymbolImage {
            objectName: "widget.saved.check"
            visible: savedPage.saved && !savedPage.failed
            name: "checkmark"
            pointSize: 13
            color: Proto.trim
        }
    }
    Text {
        objectName: "widget.saved.hint"
        Layout.fillWidth: true
        Layout.topMargin: 8
        Layout.bottomMargin: 8
        // A recording that stopped by itself says why first: what it kept is what was saved. The
        // failure's remedy is longer than the card is wide.
        text: WidgetLayout.savedReason !== "" ? WidgetLayout.savedReason
            : savedPage.failed ? "Расшифровка не удалась - «Расшифровать заново» в меню записи"
            : savedPage.saved ? "Можно продолжить с вопроса по записям" : "Можно свернуть и продолжить работу"
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        font: Proto.sans(12)
        color: Proto.ink2
    }
    ProtoButton {
        objectName: "widget.saved.return"
        visible: savedPage.saved && WidgetLayout.savedMoment !== undefined
        Layout.fillWidth: true
        implicitHeight: 48
        pressScale: 0.97
        leftPadding: 14
        rightPadding: 14
        Accessible.name: returnTitle.text
        onClicked: WidgetLayout.page = "moment"
        background: Rectangle {
            radius: 8
            color: Proto.trim
        }
        RowLayout {
            anchors.fill: parent
            spacing: 10
            SymbolImage {
                name: "bookmark.fill"
                pointSize: 13
                color: Proto.onLight
            }
            Text {
                id: returnTitle
                objectName: "widget.saved.returnTitle"
                Layout.fillWidth: true
                text: WidgetLayout.savedNote !== "" ? WidgetLayout.savedNote
                    : "Вернуться к отметке · " + WidgetViews.clock(WidgetLayout.savedMoment === undefined ? 0 : WidgetLayout.savedMoment)
                textFormat: Text.PlainText
                font: Proto.sans(12, Font.DemiBold)
                color: Proto.onLight
                elide: Text.ElideRight
            }
        }
    }
}
