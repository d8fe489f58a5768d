import QtQuick
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The assistant panel's composer: the live-access row during a live session, where to search, the
// question box and the key hint.
ColumnLayout {
    id: composer

    objectName: "panel.composer"
    spacing: 6

    RowLayout {
        objectName: "panel.live"
        visible: AssistantViews.liveSession
        // "allowed", "asked" or "none".
        readonly property string state: AssistantViews.liveAllowed ? "allowed" : AssistantViews.livePending ? "asked" : "none"
        Layout.fillWidth: true
        Layout.leftMargin: 18
        Layout.rightMargin: 12
        spacing: 8

        Rectangle {
            visible: parent.state === "allowed"
            width: 7
            height: 7
            radius: 3.5
            color: Proto.trim
        }
        SymbolImage {
            visible: parent.state !== "allowed"
            name: parent.state === "asked" ? "hand.raised.fill" : "lock.fill"
            pointSize: parent.state === "asked" ? 11 : 10
            color: parent.state === "asked" ? Proto.trim : Proto.ink3
        }
        Text {
            objectName: "panel.live.text"
            Layout.fillWidth: true
            text: parent.state === "allowed" ? "AI видит текущий разговор"
                : parent.state === "asked" ? "Подтверди доступ в карточке выше" : "AI не видит разговор"
            font: Proto.sans(12, parent.state === "none" ? Font.Normal : Font.Medium)
            color: parent.state === "allowed" ? Proto.ink : parent.state === "asked" ? Proto.ink2 : Proto.ink3
            elide: Text.ElideRight
        }
        AgentChip {
            objectName: "panel.live.revoke"
            visible: parent.state === "allowed"
            title: "Выключить"
            onClicked: AssistantViews.revokeLiveAccess()
        }
        AgentChip {
            objectName: "panel.live.ask"
            visible: parent.state === "none"
            title: "Дать AI текущий разговор"
            accent: true
            onClicked: {
                AssistantViews.requestLiveAccess();
                WidgetController.setModeName("chat");
            }
        }
    }
    WidgetScopePicker {
        objectName: "panel.scope"
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
    }
    FloatingComposer {
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        widens: true
        border.color: field.activeFocus ? Qt.alpha(Proto.trim, 0.9) : Qt.alpha(Proto.ink, 0.14)
    }
    Text {
        objectName: "panel.hint"
        Layout.leftMargin: 18
        Layout.bottomMargin: 10
        text: DictationHotkey.label === "не назначено" ? "Enter - отправить · Esc - свернуть"
            : "Зажми " + DictationHotkey.label + " и говори · Enter - отправить · Esc - свернуть"
        font: Proto.sans(11)
        color: Proto.ink3
        elide: Text.ElideRight
    }
}
