import QtQuick
import QtQuick.Controls.Basic
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// A labelled one-line entry; a secure one masks its text and has an eye that reveals it. The
// caller owns the text: `edited` carries every keystroke out.
FocusScope {
    id: field

    property string label
    property string text
    property string placeholder
    property bool secure: false
    property bool reveal: false
    readonly property alias input: entry
    readonly property bool focused: entry.activeFocus
    readonly property color outline: focused ? Proto.trim : Proto.hair

    signal edited(string text)
    signal accepted

    implicitWidth: 320
    implicitHeight: caption.implicitHeight + 6 + 40

    Column {
        anchors.fill: parent
        spacing: 6

        Text {
            id: caption
            objectName: field.objectName !== "" ? field.objectName + ".caption" : ""
            text: field.label.toUpperCase()
            font: SorvelDesign.tracked(Proto.sans(9, Font.DemiBold), 1.6)
            color: Proto.ink3
        }
        Rectangle {
            width: parent.width
            height: 40
            radius: 6
            color: Qt.alpha(Proto.ink, 0.06)
            border.width: 1
            border.color: field.outline

            Row {
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                spacing: 8

                TextField {
                    id: entry
                    objectName: field.objectName !== "" ? field.objectName + ".entry" : ""
                    width: parent.width - (eye.visible ? eye.width + parent.spacing : 0)
                    height: parent.height
                    focus: true
                    padding: 0
                    // Swapping the mask keeps the text: it is one entry either way.
                    echoMode: field.secure && !field.reveal ? TextInput.Password : TextInput.Normal
                    text: field.text
                    placeholderText: field.placeholder
                    placeholderTextColor: Proto.ink3
                    color: Proto.ink
                    font: Proto.sans(14)
                    verticalAlignment: TextInput.AlignVCenter
                    background: null
                    onTextEdited: field.edited(text)
                    onAccepted: field.accepted()
                }
                ProtoButton {
                    id: eye
                    objectName: field.objectName !== "" ? field.objectName + ".eye" : ""
                    visible: field.secure
                    pressScale: 0.97
                    width: 22
                    height: parent.height
                    focusPolicy: Qt.NoFocus
                    Accessible.name: tip.text
                    onClicked: field.reveal = !field.reveal

                    Item {
                        width: 22
                        height: 40
                        SymbolImage {
                            anchors.centerIn: parent
                            name: field.reveal ? "eye.slash" : "eye"
                            pointSize: 11
                            weight: Font.Light
                            color: Proto.ink3
                        }
                    }
                    Tip {
                        id: tip
                        objectName: field.objectName !== "" ? field.objectName + ".tip" : ""
                        edge: "bottom"
                        text: field.reveal ? "Скрыть пароль" : "Показать пароль"
                    }
                }
            }
        }
    }
}
