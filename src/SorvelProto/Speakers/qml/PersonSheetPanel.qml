import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design
import Sorvel.Proto.People

// The person sheet's view: header, name, title and project fields with the project chips, the
// person's roles and namesakes, and the footer. `sheet` holds the state; done() closes it.
Rectangle {
    id: view

    property alias sheet: state_
    signal done

    objectName: "personSheet"
    // Implicit, so a pop-up that holds it knows its width and keeps it inside the window.
    implicitWidth: 360
    implicitHeight: column.implicitHeight
    color: Proto.read

    PersonSheet {
        id: state_
        onDone: view.done()
    }

    function focusFirst() {
        if (state_.firstFocus === "name")
            nameField.input.forceActiveFocus();
        else
            titleField.input.forceActiveFocus();
    }

    component Caption: Text {
        font: SorvelDesign.tracked(Proto.sans(9, Font.DemiBold), 1.4)
        color: Proto.ink3
    }
    component Field: Column {
        id: field
        property string label
        property string hint
        property string value
        property alias input: input
        signal edited(string text)
        spacing: 3
        Caption {
            text: field.label.toUpperCase()
        }
        TextField {
            id: input
            width: field.width
            height: 30
            leftPadding: 10
            rightPadding: 10
            text: field.value
            placeholderText: field.hint
            placeholderTextColor: Proto.ink3
            font: Proto.sans(13)
            color: Proto.ink
            background: Rectangle {
                radius: 4
                color: Proto.wash
                border.width: input.activeFocus ? 1 : 0
                border.color: Proto.trim
            }
            onTextEdited: field.edited(text)
            onAccepted: state_.save()
        }
    }
    component Line: Rectangle {
        Layout.fillWidth: true
        height: 1
        color: Qt.alpha(Proto.hair, Proto.hair.a * 0.5)
    }

    ColumnLayout {
        id: column
        width: view.width
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 14
            Layout.bottomMargin: 12
            spacing: 10
            SpeakerAvatar {
                name: state_.avatarName
                person: state_.personID
                size: 30
            }
            Column {
                Layout.fillWidth: true
                spacing: 2
                Caption {
                    objectName: "personSheet.caption"
                    text: state_.caption.toUpperCase()
                }
                Text {
                    objectName: "personSheet.heading"
                    text: state_.heading
                    textFormat: Text.PlainText
                    font: Proto.sans(14, Font.Medium)
                    color: Proto.ink
                }
            }
            Text {
                visible: state_.hasPerson
                text: state_.code
                font.family: "monospace"
                font.pointSize: 11
                color: Proto.ink3
            }
        }
        Line {}
        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            Layout.topMargin: 14
            Layout.bottomMargin: 14
            spacing: 10
            Field {
                id: nameField
                objectName: "personSheet.name"
                Layout.fillWidth: true
                label: "Имя"
                hint: "Мария"
                value: state_.name
                onEdited: text => state_.name = text
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Field {
                    id: titleField
                    objectName: "personSheet.title"
                    Layout.fillWidth: true
                    label: "Должность"
                    hint: "Финансовый директор"
                    value: state_.title
                    onEdited: text => state_.title = text
                }
                Field {
                    objectName: "personSheet.project"
                    Layout.preferredWidth: 110
                    label: "Проект"
                    hint: "ВОВО"
                    value: state_.projectDraft
                    onEdited: text => state_.projectDraft = text
                }
            }
            Flow {
                Layout.fillWidth: true
                visible: state_.projects.length > 0
                spacing: 6
                Repeater {
                    model: state_.projects
                    ProtoButton {
                        required property string modelData
                        objectName: "personSheet.chip." + modelData
                        pressScale: 0.97
                        height: 22
                        leftPadding: 10
                        rightPadding: 10
                        background: Rectangle {
                            radius: 11
                            color: Qt.alpha(Proto.ink, 0.1)
                        }
                        Text {
                            anchors.centerIn: parent
                            text: modelData
                            textFormat: Text.PlainText
                            font: Proto.sans(11, Font.Medium)
                            color: Proto.ink2
                        }
                        onClicked: state_.projectDraft = modelData
                    }
                }
            }
        }
        Line {
            visible: state_.roleLines.length > 0
        }
        Column {
            Layout.fillWidth: true
            visible: state_.roleLines.length > 0
            topPadding: 4
            bottomPadding: 4
            Repeater {
                model: state_.roleLines
                RowLayout {
                    required property string modelData
                    required property int index
                    width: view.width - 32
                    x: 16
                    height: 40
                    Text {
                        Layout.fillWidth: true
                        text: modelData
                        textFormat: Text.PlainText
                        font: Proto.sans(12)
                        color: Proto.ink2
                        elide: Text.ElideRight
                    }
                    SettingButton {
                        objectName: "personSheet.removeRole." + index
                        title: "Убрать"
                        kind: "danger"
                        onClicked: state_.removeRole(index)
                    }
                }
            }
        }
        Line {
            visible: state_.namesakes.length > 0
        }
        Column {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            visible: state_.namesakes.length > 0
            spacing: 8
            Caption {
                text: "ЕСТЬ ТЁЗКА"
            }
            Repeater {
                model: state_.namesakes
                RowLayout {
                    required property var modelData
                    required property int index
                    width: view.width - 32
                    spacing: 8
                    SpeakerAvatar {
                        name: modelData.name
                        person: modelData.person
                        size: 20
                    }
                    Text {
                        Layout.fillWidth: true
                        text: modelData.line
                        textFormat: Text.PlainText
                        font: Proto.sans(12)
                        color: Proto.ink2
                        elide: Text.ElideRight
                    }
                    SettingButton {
                        objectName: "personSheet.same." + index
                        title: "Это один человек"
                        onClicked: state_.mergeNamesake(index)
                    }
                }
            }
        }
        Line {}
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            spacing: 8
            SettingButton {
                objectName: "personSheet.save"
                title: "Сохранить"
                kind: "strong"
                enabled: state_.canSave
                onClicked: state_.save()
            }
            SettingButton {
                objectName: "personSheet.cancel"
                title: "Отмена"
                onClicked: state_.cancel()
            }
            Item {
                Layout.fillWidth: true
            }
        }
    }
}
