import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Meetings.Views

// The speakers of the open meeting, each named by typing or by a remembered name. Only which row
// is open and its text live here; every name goes out through `renamed`.
Rectangle {
    id: editor
    property var speakers: []
    property var knownNames: []
    property bool canPlayVoice: false
    property string errorText
    signal playVoice(string speakerID)
    signal renamed(string speakerID, string name)

    property string editingID
    property string draft

    function startEditing(speaker) {
        editingID = speaker.id
        draft = speaker.name
    }
    function commit() {
        if (editingID === "")
            return
        const id = editingID
        const name = draft
        editingID = ""
        draft = ""
        renamed(id, name)
    }

    implicitHeight: column.implicitHeight
    radius: 12
    color: SorvelDesign.surface
    border.width: 1
    border.color: SorvelDesign.line

    Column {
        id: column
        width: editor.width
        Repeater {
            objectName: "speakerRows"
            model: editor.speakers
            Item {
                id: row
                required property var modelData
                required property int index
                readonly property bool editing: editor.editingID === modelData.id
                objectName: "speaker-" + modelData.id
                width: column.width
                height: Math.max(54, rowLayout.implicitHeight + 20)
                MeetingSpeakerTone {
                    id: tone
                    index: row.modelData.tone
                }
                Rectangle {
                    visible: row.index > 0
                    width: parent.width
                    height: 1
                    color: SorvelDesign.line
                }
                RowLayout {
                    id: rowLayout
                    x: 12
                    width: parent.width - 24
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 12
                    AbstractButton {
                        objectName: "voiceButton"
                        implicitWidth: 32
                        implicitHeight: 32
                        enabled: editor.canPlayVoice
                        onClicked: editor.playVoice(row.modelData.id)
                        ToolTip.visible: editor.canPlayVoice && hovered
                        ToolTip.delay: 600
                        ToolTip.text: "Послушать голос"
                        background: Rectangle {
                            radius: 16
                            color: tone.soft
                            border.width: 1
                            border.color: tone.line
                        }
                        contentItem: Item {
                            SorvelIcon {
                                visible: editor.canPlayVoice
                                anchors.centerIn: parent
                                name: "play"
                                size: 12
                                strokeWidth: 1.5
                                color: tone.text
                            }
                            Text {
                                objectName: "initial"
                                visible: !editor.canPlayVoice
                                anchors.centerIn: parent
                                text: row.modelData.initial
                                textFormat: Text.PlainText
                                font: SorvelDesign.body(14, Font.DemiBold)
                                color: tone.text
                            }
                        }
                    }
                    Item {
                        Layout.fillWidth: true
                        implicitHeight: 36
                        opacity: row.modelData.isSaving ? 0.72 : 1
                        TextField {
                            id: nameField
                            objectName: "nameField"
                            visible: row.editing
                            enabled: !row.modelData.isSaving
                            anchors.fill: parent
                            leftPadding: 10
                            rightPadding: 10
                            text: editor.draft
                            onTextEdited: editor.draft = text
                            onAccepted: editor.commit()
                            onVisibleChanged: if (visible) forceActiveFocus()
                            font: SorvelDesign.body(15, Font.DemiBold)
                            color: tone.text
                            background: Rectangle {
                                radius: 12
                                color: SorvelDesign.bg
                                border.width: 1
                                border.color: tone.text
                            }
                        }
                        AbstractButton {
                            objectName: "nameButton"
                            visible: !row.editing
                            enabled: !row.modelData.isSaving
                            anchors.fill: parent
                            onClicked: editor.startEditing(row.modelData)
                            contentItem: Text {
                                text: row.modelData.name
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                verticalAlignment: Text.AlignVCenter
                                font: SorvelDesign.body(15, Font.DemiBold)
                                color: tone.text
                            }
                            background: Item {}
                        }
                    }
                    AbstractButton {
                        objectName: "editButton"
                        implicitWidth: 32
                        implicitHeight: 32
                        enabled: !row.modelData.isSaving
                        opacity: row.modelData.isSaving ? 0.72 : 1
                        onClicked: row.editing ? editor.commit() : editor.startEditing(row.modelData)
                        background: Rectangle {
                            radius: 8
                            color: SorvelDesign.bg
                            border.width: 1
                            border.color: SorvelDesign.line
                        }
                        contentItem: Item {
                            SorvelIcon {
                                visible: !row.modelData.isSaving
                                anchors.centerIn: parent
                                name: row.editing ? "check" : "settings"
                                size: 14
                                strokeWidth: 1.5
                                color: SorvelDesign.ink3
                            }
                            BusyIndicator {
                                objectName: "savingIndicator"
                                visible: row.modelData.isSaving
                                running: visible
                                anchors.centerIn: parent
                                width: 14
                                height: 14
                            }
                        }
                    }
                    AbstractButton {
                        id: pickButton
                        objectName: "pickButton"
                        visible: editor.knownNames.length > 0
                        implicitWidth: 32
                        implicitHeight: 32
                        enabled: !row.modelData.isSaving
                        opacity: row.modelData.isSaving ? 0.72 : 1
                        onClicked: pickMenu.open()
                        ToolTip.visible: hovered
                        ToolTip.delay: 600
                        ToolTip.text: "Выбрать участника"
                        background: Rectangle {
                            radius: 8
                            color: SorvelDesign.bg
                            border.width: 1
                            border.color: SorvelDesign.line
                        }
                        contentItem: Item {
                            SorvelIcon {
                                anchors.centerIn: parent
                                name: "user"
                                size: 14
                                strokeWidth: 1.5
                                color: SorvelDesign.ink3
                            }
                        }
                        Popup {
                            id: pickMenu
                            objectName: "pickMenu"
                            y: pickButton.height + 4
                            x: pickButton.width - width
                            padding: 6
                            background: Rectangle {
                                color: SorvelDesign.surface
                                radius: 10
                                border.width: 1
                                border.color: SorvelDesign.line
                            }
                            contentItem: ColumnLayout {
                                spacing: 2
                                Repeater {
                                    model: editor.knownNames
                                    MeetingMenuEntry {
                                        required property string modelData
                                        objectName: "known-" + modelData
                                        label: modelData
                                        onClicked: {
                                            pickMenu.close()
                                            editor.editingID = ""
                                            editor.renamed(row.modelData.id, modelData)
                                        }
                                    }
                                }
                                Rectangle {
                                    Layout.fillWidth: true
                                    Layout.topMargin: 3
                                    Layout.bottomMargin: 3
                                    implicitHeight: 1
                                    color: SorvelDesign.line
                                }
                                MeetingMenuEntry {
                                    objectName: "newName"
                                    label: "Новое имя…"
                                    onClicked: {
                                        pickMenu.close()
                                        editor.startEditing(row.modelData)
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
        Item {
            visible: editor.errorText !== ""
            width: column.width
            height: visible ? errorLine.implicitHeight + 18 : 0
            Rectangle {
                width: parent.width
                height: 1
                color: SorvelDesign.line
            }
            Row {
                id: errorLine
                x: 12
                y: 9
                spacing: 8
                SorvelIcon {
                    y: 2
                    name: "settings"
                    size: 12
                    strokeWidth: 1.5
                    color: SorvelDesign.accent2
                }
                Text {
                    objectName: "renameError"
                    width: column.width - 44
                    text: editor.errorText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: SorvelDesign.body(11)
                    color: SorvelDesign.ink3
                }
            }
        }
    }
}
