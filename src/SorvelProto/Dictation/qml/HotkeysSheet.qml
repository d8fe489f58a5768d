import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The shortcut editor: every application shortcut by group, a new combination captured for an
// action, one action or all of them reverted, and the dictation key. Over the whole window; it
// takes the keyboard focus when it opens, and a capture ends when it goes.
FocusScope {
    id: sheet

    signal close

    objectName: "hotkeysSheet"
    focus: true
    Component.onCompleted: {
        ModalPopups.join(this);
        forceActiveFocus();
    }

    HotkeyEditor {
        id: editor
    }

    Keys.onPressed: event => {
        if (event.modifiers === Qt.NoModifier
                && (event.key === Qt.Key_Space || event.key === Qt.Key_Left || event.key === Qt.Key_Right))
            event.accepted = true;
    }
    Keys.onEscapePressed: sheet.close()

    Rectangle {
        anchors.fill: parent
        color: Proto.read
    }
    // Clicks on the panel stay on it.
    MouseArea {
        anchors.fill: parent
        onClicked: sheet.forceActiveFocus()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 34
            Layout.rightMargin: 34 + 128
            Layout.topMargin: 30
            Layout.bottomMargin: 20
            spacing: 12

            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                Layout.fillWidth: true
                spacing: 6

                Text {
                    text: "Горячие клавиши"
                    font: Proto.sans(30, Font.Medium)
                    color: Proto.ink
                }
                Text {
                    objectName: "hotkeysSheet.status"
                    Layout.fillWidth: true
                    text: editor.notice !== "" ? editor.notice : "Нажми на клавишу в списке и задай своё сочетание."
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    font: Proto.sans(12)
                    color: editor.notice !== "" ? Proto.trim : Proto.ink3
                }
            }
            CapsButton {
                objectName: "hotkeysSheet.resetAll"
                Layout.alignment: Qt.AlignTop
                visible: Hotkeys.changedCount >= 1
                title: "ВЕРНУТЬ КАК БЫЛО"
                kind: "quiet"
                onClicked: editor.resetAll()
            }
            ProtoButton {
                objectName: "hotkeysSheet.close"
                Layout.alignment: Qt.AlignTop
                pressScale: 0.97
                implicitWidth: 30
                implicitHeight: 30
                background: Item {}
                SymbolImage {
                    anchors.centerIn: parent
                    name: "xmark"
                    pointSize: 12
                    weight: Font.DemiBold
                    color: Proto.ink3
                }
                onClicked: sheet.close()
            }
        }
        Hair {
            Layout.fillWidth: true
            color: Proto.hair
        }
        Flickable {
            id: scroller
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: grid.implicitHeight + 26 + 30
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            GridLayout {
                id: grid
                x: 34
                y: 26
                width: scroller.width - 68
                columns: 2
                columnSpacing: 34
                rowSpacing: 30

                Repeater {
                    model: Hotkeys.groups

                    ColumnLayout {
                        id: group
                        required property var modelData
                        Layout.fillWidth: true
                        Layout.minimumWidth: 10
                        Layout.preferredWidth: 10
                        Layout.alignment: Qt.AlignTop | Qt.AlignLeft
                        spacing: 0

                        Text {
                            Layout.bottomMargin: 10
                            text: group.modelData.name.toUpperCase()
                            font: SorvelDesign.tracked(Proto.sans(11, Font.DemiBold), 1.8)
                            color: Proto.ink2
                        }
                        Repeater {
                            model: group.modelData.actions

                            RowLayout {
                                id: actionRow
                                required property string modelData
                                readonly property bool waiting: editor.capturing === modelData
                                Layout.fillWidth: true
                                Layout.preferredHeight: 32
                                spacing: 14

                                ProtoButton {
                                    id: chip
                                    objectName: "hotkeysSheet.chip." + actionRow.modelData
                                    readonly property string shown: actionRow.waiting ? "жду нажатия"
                                                                                      : Reread.after(Hotkeys.revision, Hotkeys.label(actionRow.modelData))
                                    pressScale: 0.97
                                    implicitWidth: Math.max(54, chipText.implicitWidth + 18)
                                    implicitHeight: 24
                                    background: Rectangle {
                                        radius: 5
                                        color: actionRow.waiting ? Proto.trim : Qt.alpha(Proto.trim, 0.14)
                                        border.width: 1
                                        border.color: actionRow.waiting ? "transparent" : Qt.alpha(Proto.trim, 0.3)
                                    }
                                    Text {
                                        id: chipText
                                        anchors.centerIn: parent
                                        text: chip.shown
                                        font: Proto.sans(12, Font.DemiBold)
                                        color: actionRow.waiting ? Proto.onLight : Proto.trim
                                    }
                                    onClicked: editor.startCapture(actionRow.modelData)
                                }
                                Text {
                                    text: Hotkeys.title(actionRow.modelData)
                                    font: Proto.sans(13)
                                    color: Proto.ink2
                                    elide: Text.ElideRight
                                    Layout.fillWidth: true
                                }
                                ProtoButton {
                                    objectName: "hotkeysSheet.revert." + actionRow.modelData
                                    visible: Reread.after(Hotkeys.revision, Hotkeys.differs(actionRow.modelData))
                                    pressScale: 0.97
                                    background: Item {}
                                    Text {
                                        text: "вернуть"
                                        font: Proto.sans(11)
                                        color: Proto.ink3
                                    }
                                    onClicked: editor.revert(actionRow.modelData)
                                }
                            }
                        }
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 10
                    Layout.preferredWidth: 10
                    Layout.alignment: Qt.AlignTop | Qt.AlignLeft
                    spacing: 0

                    Text {
                        Layout.bottomMargin: 10
                        text: "ДИКТОВКА"
                        font: SorvelDesign.tracked(Proto.sans(11, Font.DemiBold), 1.8)
                        color: Proto.ink2
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.preferredHeight: 32
                        spacing: 14

                        // The dictation key: a press captures a new combination, Esc leaves it.
                        Rectangle {
                            objectName: "hotkeysSheet.dictation"
                            implicitWidth: Math.max(54, dictationText.implicitWidth + 18)
                            implicitHeight: 24
                            radius: 5
                            color: Qt.alpha(Proto.trim, DictationHotkey.recording ? 0.28 : 0.14)
                            border.width: 1
                            border.color: Qt.alpha(Proto.trim, DictationHotkey.recording ? 0.7 : 0.3)
                            Accessible.role: Accessible.Button
                            Accessible.name: "Сочетание диктовки"
                            Text {
                                id: dictationText
                                anchors.centerIn: parent
                                text: DictationHotkey.recording ? "…" : DictationHotkey.label
                                font: Proto.sans(12, Font.DemiBold)
                                color: Proto.trim
                            }
                            MouseArea {
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: DictationHotkey.recording = !DictationHotkey.recording
                            }
                        }
                        Text {
                            objectName: "hotkeysSheet.dictationHint"
                            text: DictationHotkey.recording ? "Зажми модификаторы или нажми клавишу с Super, Alt, Ctrl, Shift"
                                                            : "Удержать в любой программе - и говори"
                            font: Proto.sans(13)
                            color: DictationHotkey.recording ? Proto.trim : Proto.ink3
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                    }
                }
            }
        }
    }
}
