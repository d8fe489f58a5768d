import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The find-and-replace bar above a transcript or a note: search and replacement fields, the match
// count, "Заменить всё" and close. It keeps nothing but focus: the texts are its caller's.
// Escape in either field closes it; each time it shows, the search field takes the focus, and
// when it hides it gives the focus back, so a hidden field keeps no keys from the window.
Item {
    id: bar

    property string find
    property string replace
    property int matches: 0
    // The fields' and buttons' object names start with it.
    property string namePrefix: "detail.findBar"
    // What had the focus before the bar took it.
    property Item focusBefore: null

    signal findEdited(string text)
    signal replaceEdited(string text)
    signal replaceAll
    signal close

    function holds(item) {
        for (let at = item; at; at = at.parent)
            if (at === bar)
                return true;
        return false;
    }
    function takeFocus() {
        const before = bar.Window.activeFocusItem;
        if (before && !holds(before) && before !== bar.Window.contentItem)
            focusBefore = before;
        findField.forceActiveFocus();
    }
    function giveFocusBack() {
        const before = focusBefore;
        focusBefore = null;
        const focused = bar.Window.activeFocusItem;
        if (!holds(focused))
            return;
        // Its scope would hand the focus straight back to the field that still asks for it.
        focused.focus = false;
        if (before && before.visible && before.enabled)
            before.forceActiveFocus();
        else
            bar.parent.forceActiveFocus();
    }

    implicitHeight: row.implicitHeight + 20
    onVisibleChanged: visible ? takeFocus() : giveFocusBack()
    Component.onCompleted: if (visible) takeFocus()

    component BarField: TextField {
        Layout.fillWidth: true
        Layout.preferredHeight: 30
        leftPadding: 11
        rightPadding: 11
        font: Proto.sans(13)
        color: Proto.ink
        placeholderTextColor: Proto.ink3
        selectByMouse: true
        Keys.onEscapePressed: bar.close()
        background: Rectangle {
            radius: 4
            color: Qt.alpha(Proto.ink, 0.06)
            border.width: 1
            border.color: Proto.hair
        }
    }

    RaisedBar {
        anchors.fill: parent
        edge: "bottom"
    }
    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 28
        anchors.rightMargin: 28
        anchors.topMargin: 10
        anchors.bottomMargin: 10
        spacing: 8

        BarField {
            id: findField
            objectName: bar.namePrefix + ".find"
            placeholderText: "Найти"
            text: bar.find
            onTextEdited: bar.findEdited(text)
        }
        BarField {
            objectName: bar.namePrefix + ".replace"
            placeholderText: "Заменить на"
            text: bar.replace
            onTextEdited: bar.replaceEdited(text)
        }
        Text {
            objectName: bar.namePrefix + ".count"
            Layout.preferredWidth: 28
            horizontalAlignment: Text.AlignHCenter
            text: FindBarRules.countLabel(bar.find, bar.matches)
            font: Proto.sans(12, Font.Medium)
            color: FindBarRules.found(bar.matches) ? Proto.trim : Proto.ink3
        }
        ProtoButton {
            id: replaceButton
            objectName: bar.namePrefix + ".replaceAll"
            readonly property bool filled: FindBarRules.found(bar.matches)
            enabled: filled
            pressScale: 0.97
            leftPadding: 11
            rightPadding: 11
            implicitHeight: 28
            opacity: enabled ? 1 : 0.5
            background: Rectangle {
                radius: 4
                color: replaceButton.filled ? Proto.ink : Qt.alpha(Proto.ink, replaceButton.hovered ? 0.14 : 0.06)
            }
            Row {
                anchors.centerIn: parent
                spacing: 6
                readonly property color tint: replaceButton.filled ? Proto.onLight : replaceButton.hovered ? Proto.ink : Proto.ink2
                SymbolImage {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "arrow.left.arrow.right"
                    pointSize: 10
                    weight: Font.Medium
                    color: parent.tint
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Заменить всё"
                    font: Proto.sans(11, Font.Medium)
                    color: parent.tint
                }
            }
            onClicked: bar.replaceAll()
        }
        ProtoButton {
            objectName: bar.namePrefix + ".close"
            pressScale: 0.97
            implicitWidth: 26
            implicitHeight: 26
            background: Item {}
            SymbolImage {
                anchors.centerIn: parent
                name: "xmark"
                pointSize: 10
                weight: Font.DemiBold
                color: Proto.ink3
            }
            onClicked: bar.close()
        }
    }
}
