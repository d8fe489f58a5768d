import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// Who one voice of a record is: listen to it, take the voice-print guess, an offered name or a
// typed one, with a role and a project. A commit closes the panel at once; the binding, the role
// and the voice print follow in SpeakerNaming.
Rectangle {
    id: panel

    property var voice
    property int itemID
    signal close

    objectName: "speakerAssign"
    implicitWidth: 300
    implicitHeight: column.implicitHeight
    color: Proto.nav
    focus: true
    Keys.onEscapePressed: panel.close()

    SpeakerAssignModel {
        id: naming
        voice: panel.voice
        itemID: panel.itemID
    }
    Component.onCompleted: {
        naming.appeared();
        nameField.forceActiveFocus();
    }

    function done(closing) {
        if (closing)
            panel.close();
    }

    ColumnLayout {
        id: column
        width: 300
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            spacing: 11

            VoicePip {
                color: panel.voice ? panel.voice.color : Proto.ink
                height: 16
            }
            // The voice's excerpt is playing: the wave moves while it lasts.
            MiniWave {
                objectName: "speakerAssign.wave"
                visible: naming.listening
                Layout.preferredWidth: 74
                Layout.preferredHeight: 16
                mode: "playback"
                playing: naming.listening
            }
            ColumnLayout {
                visible: !naming.listening
                spacing: 1
                Text {
                    objectName: "speakerAssign.name"
                    text: naming.shownName
                    textFormat: Text.PlainText
                    font: Proto.sans(15, Font.Medium)
                    color: Proto.ink
                }
                Text {
                    text: "голос в этой записи"
                    font: Proto.sans(11)
                    color: Proto.ink3
                }
            }
            Item {
                Layout.fillWidth: true
                Layout.minimumWidth: 8
            }
            ProtoButton {
                objectName: "speakerAssign.listen"
                width: 28
                height: 28
                pressScale: 0.9
                background: Rectangle {
                    radius: 14
                    color: Proto.trim
                }
                Item {
                    width: 28
                    height: 28
                    SymbolImage {
                        anchors.centerIn: parent
                        name: naming.listening ? "stop.fill" : "play.fill"
                        pointSize: 10
                        weight: Font.DemiBold
                        color: "white"
                    }
                }
                Tip {
                    text: naming.listening ? "Остановить" : "Послушать голос"
                    edge: "bottom"
                }
                onClicked: naming.toggleListen()
            }
        }
        Rectangle {
            Layout.fillWidth: true
            height: 1
            color: Qt.alpha(Proto.hair, Proto.hair.a * 0.6)
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: 14
            Layout.topMargin: 13
            Layout.bottomMargin: 13
            spacing: 10

            Text {
                text: "КТО ЭТО"
                font: SorvelDesign.tracked(Proto.sans(9, Font.DemiBold), 1.6)
                color: Proto.ink3
            }
            RowLayout {
                visible: naming.hasGuess
                spacing: 8
                Text {
                    Layout.fillWidth: true
                    text: naming.guessLine
                    textFormat: Text.PlainText
                    font: Proto.sans(12)
                    color: Proto.trim
                    elide: Text.ElideRight
                }
                NameChip {
                    objectName: "speakerAssign.guessYes"
                    title: "Да"
                    onClicked: panel.done(naming.chooseGuess(role.text, project.text))
                }
            }
            Flow {
                Layout.fillWidth: true
                spacing: 6
                Repeater {
                    model: naming.chips
                    NameChip {
                        required property var modelData
                        required property int index
                        objectName: "speakerAssign.chip." + index
                        title: modelData.name
                        person: modelData.person
                        active: modelData.active
                        face: true
                        onClicked: panel.done(naming.chooseChip(index, role.text, project.text))
                    }
                }
            }
            RowLayout {
                spacing: 8
                TextField {
                    id: nameField
                    objectName: "speakerAssign.custom"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 30
                    placeholderText: "Своё имя"
                    placeholderTextColor: Proto.ink3
                    font: Proto.sans(13)
                    color: Proto.ink
                    leftPadding: 11
                    rightPadding: 11
                    background: Rectangle {
                        radius: 5
                        color: Qt.alpha(Proto.ink, 0.07)
                        border.width: nameField.activeFocus ? 1 : 0
                        border.color: Proto.trim
                    }
                    onAccepted: panel.done(naming.commitTyped(text, role.text, project.text))
                }
                ProtoButton {
                    objectName: "speakerAssign.return"
                    width: 30
                    height: 30
                    pressScale: 0.9
                    enabled: nameField.text !== ""
                    background: Rectangle {
                        radius: 5
                        color: nameField.text !== "" ? Proto.trim : Qt.alpha(Proto.ink, 0.07)
                    }
                    Item {
                        width: 30
                        height: 30
                        SymbolImage {
                            anchors.centerIn: parent
                            name: "return"
                            pointSize: 11
                            weight: Font.DemiBold
                            color: nameField.text !== "" ? "white" : Proto.ink3
                        }
                    }
                    onClicked: panel.done(naming.commitTyped(nameField.text, role.text, project.text))
                }
            }
            RowLayout {
                spacing: 8
                LabelledField {
                    id: role
                    objectName: "speakerAssign.role"
                    Layout.fillWidth: true
                    label: "Должность"
                    hint: "CEO"
                }
                LabelledField {
                    id: project
                    objectName: "speakerAssign.project"
                    Layout.preferredWidth: 92
                    label: "Проект"
                    hint: naming.projectHint
                }
            }
        }
    }

    component LabelledField: ColumnLayout {
        property string label
        property string hint
        property alias text: input.text
        spacing: 3
        Text {
            text: parent.label.toUpperCase()
            font: SorvelDesign.tracked(Proto.sans(9, Font.DemiBold), 1.4)
            color: Proto.ink3
        }
        TextField {
            id: input
            objectName: parent.objectName + ".input"
            Layout.fillWidth: true
            Layout.preferredHeight: 26
            placeholderText: parent.hint
            placeholderTextColor: Proto.ink3
            font: Proto.sans(12)
            color: Proto.ink
            leftPadding: 9
            rightPadding: 9
            background: Rectangle {
                radius: 5
                color: Qt.alpha(Proto.ink, 0.07)
            }
        }
    }
}
