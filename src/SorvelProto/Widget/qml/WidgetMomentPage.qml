import QtQuick
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The marked moment of the last recording, the transcript line spoken then, and the way into the
// record at that place.
ColumnLayout {
    id: page

    readonly property bool recordHere: Reread.after([WidgetViews.revision, WidgetLayout.savedRecord],
                                                    WidgetViews.savedRecordExists())
    readonly property string line: Reread.after([WidgetViews.revision, WidgetLayout.savedRecord, WidgetLayout.savedMoment],
                                                WidgetViews.momentLineText())

    spacing: 8

    RowLayout {
        Layout.fillWidth: true
        WidgetTextButton {
            objectName: "widget.moment.back"
            title: "К поиску"
            symbol: "chevron.left"
            onClicked: WidgetLayout.page = "search"
        }
        Item {
            Layout.fillWidth: true
        }
        Text {
            objectName: "widget.moment.clock"
            text: WidgetViews.clock(WidgetLayout.savedMoment === undefined ? 0 : WidgetLayout.savedMoment)
            font: Proto.sans(11)
            color: Proto.ink2
        }
    }
    Text {
        objectName: "widget.moment.title"
        Layout.fillWidth: true
        text: WidgetLayout.savedNote !== "" ? WidgetLayout.savedNote : "Отмеченный момент"
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Proto.sans(17)
        color: Proto.ink
    }
    TextEdit {
        objectName: "widget.moment.line"
        visible: page.recordHere
        Layout.fillWidth: true
        readOnly: true
        selectByMouse: true
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        text: page.line !== "" ? page.line : "Расшифровка ещё готовится"
        font: Proto.sans(12)
        color: Proto.ink2
        selectionColor: Qt.alpha(Proto.trim, 0.4)
    }
    WidgetTextButton {
        objectName: "widget.moment.open"
        visible: page.recordHere
        title: "Открыть в транскрипте"
        onClicked: WidgetViews.openMoment()
    }
}
